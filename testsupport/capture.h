// Collects what a stage prints to a FILE*, for comparing in tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <filesystem>
#endif

namespace harvane::testing {

#ifndef _WIN32
class Capture {
 public:
  Capture() : file_(::open_memstream(&buffer_, &size_)) {}
  ~Capture() {
    if (file_) std::fclose(file_);
    std::free(buffer_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};
#else
// Without memory streams: a file of its own, read back. (tmpfile() names
// collide between test processes running at once.)
class Capture {
 public:
  Capture() {
    static std::atomic<unsigned> counter{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("harvane-capture-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++)))
                .string();
    file_ = std::fopen(path_.c_str(), "w+b");
  }
  ~Capture() {
    if (file_) std::fclose(file_);
    std::remove(path_.c_str());
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    long end = std::ftell(file_);
    std::string out(static_cast<std::size_t>(end), '\0');
    std::rewind(file_);
    std::size_t got = std::fread(out.data(), 1, out.size(), file_);
    out.resize(got);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};
#endif

}  // namespace harvane::testing
