#include "callerlog/board_config.h"

#include <vector>

#include <memory>

namespace harvane::callerlog {
namespace {

constexpr int kLinesToRead = 30;
constexpr std::size_t kLongestRead = 255;
constexpr char kCtrlZ = 26;

// Reads a file as text, one byte ahead, so that a carriage return can be
// told from a line end and a Ctrl-Z from the file's end.
class TextReader {
 public:
  TextReader(platform::File& file, const std::string& path) : file_(file), path_(path) {}

  // Reads like fgets with room for 255 characters. False when nothing was
  // left to read.
  bool readLine(std::string& line) {
    line.clear();
    while (line.size() < kLongestRead) {
      int c = get();
      if (c < 0) break;
      if (c == '\r' && peek() == '\n') continue;
      if (c == kCtrlZ && peek() < 0) break;
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    return !line.empty();
  }

 private:
  int peek() {
    if (next_ == buffer_.size()) fill();
    return next_ < buffer_.size() ? static_cast<unsigned char>(buffer_[next_]) : -1;
  }
  int get() {
    int c = peek();
    if (c >= 0) ++next_;
    return c;
  }
  void fill() {
    buffer_.resize(4096);
    std::size_t got;
    try {
      got = file_.read(buffer_.data(), buffer_.size());
    } catch (const platform::IoError& e) {
      throw BoardConfigError("Can't read " + path_ + ": " + e.reason());
    }
    buffer_.resize(got);
    next_ = 0;
  }

  platform::File& file_;
  const std::string& path_;
  std::vector<char> buffer_;
  std::size_t next_ = 0;
};

}  // namespace

std::string readCallerLogBase(platform::FileSystem& fs, const std::string& path) {
  std::unique_ptr<platform::File> file;
  try {
    file = fs.openShared(path);
  } catch (const platform::IoError& e) {
    throw BoardConfigError("Can't open " + path, "the board configuration " + path + ": " + e.reason());
  }
  TextReader reader(*file, path);
  std::string line;
  int reads = 0;
  while (reads < kLinesToRead && reader.readLine(line)) ++reads;
  if (reads < kLinesToRead) throw BoardConfigError(path + " has fewer than 30 lines");
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // The name is a C string to the file system: it ends at a zero byte.
  return line.substr(0, line.find('\0'));
}

}  // namespace harvane::callerlog
