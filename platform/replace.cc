#include "platform/replace.h"

#include <algorithm>
#include <map>

namespace harvane::platform {

namespace {

// The most temporary files a replace of many holds open at once.
constexpr std::size_t kMostHeldOpen = 32;

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of(kDirectorySeparators);
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Does `path` hold exactly `bytes` already? A file that cannot be read is
// taken as different: the replace then says what is wrong with it. What is
// no regular file is refused as refuseUnlessRegular refuses it, from the
// same open.
bool holdsAlready(FileSystem& fs, const std::string& path, std::string_view bytes) {
  const auto size = fs.sizeOf(path);
  if (!size) return false;
  try {
    auto file = fs.openShared(path);
    if (*size != bytes.size()) return false;
    std::string now(bytes.size(), '\0');
    return file->read(now.data(), now.size()) == now.size() && now == bytes;
  } catch (const NotRegularFile&) {
    throw NotRegularFile("replace", path);
  } catch (const IoError&) {
    return false;
  }
}

// A rename over a FIFO or a device would put a file in its place (and, for
// root, in place of /dev/null itself): such an output is refused.
void refuseUnlessRegular(FileSystem& fs, const std::string& path) {
  if (!fs.sizeOf(path)) return;
  try {
    fs.openShared(path);
  } catch (const NotRegularFile&) {
    throw NotRegularFile("replace", path);
  } catch (const IoError&) {
    // Any other reason (a file that cannot be read) is no reason not to replace it.
  }
}

// The temporary file, new: what a crash left under its name is removed,
// never written through, as a link that someone put there would lead the
// write into another file (callerlog.dat, say) when followed.
std::unique_ptr<File> createTemporary(FileSystem& fs, const std::string& temporary) {
  try {
    if (auto file = fs.createNew(temporary)) return file;
  } catch (const IoError&) {
    // The sysop names the output, not its temporary file: a directory that
    // is not there is told as such.
    const std::string directory = directoryOf(temporary);
    if (!directory.empty() && !fs.identify(directory, LastLink::Follow)) {
      throw IoError("open", directory, kNoDirectory);
    }
    throw;
  }
  fs.removeFile(temporary);
  if (auto file = fs.createNew(temporary)) return file;
  throw IoError("open", temporary, "made again by another program meanwhile");
}

// Writes the temporary file and renames it over `path`, or removes it.
void writeAndRename(FileSystem& fs, const std::string& path, std::string_view bytes, const std::string& tag) {
  refuseUnlessRegular(fs, path);
  const std::string temporary = temporaryName(path, tag);
  try {
    {
      // No lock: the name is this writer's own. Closed before the rename,
      // as Windows renames no file that is open.
      auto file = createTemporary(fs, temporary);
      file->write(bytes.data(), bytes.size());
      file->sync();
    }
    fs.renameFile(temporary, path);
  } catch (const IoError&) {
    try {
      fs.removeFile(temporary);
    } catch (const IoError&) {
      // The failure to report is the first one; a temporary file left here
      // is written over by the next replace.
    }
    throw;
  }
}

}  // namespace

std::string temporaryName(const std::string& path, const std::string& tag) { return path + "." + tag + ".tmp"; }

void removeLeftover(FileSystem& fs, const std::string& path, const std::string& tag) {
  const std::string temporary = temporaryName(path, tag);
  if (fs.isLoneFile(temporary)) fs.removeFile(temporary);
}

void replaceFile(FileSystem& fs, const std::string& path, std::string_view bytes, const std::string& tag) {
  writeAndRename(fs, path, bytes, tag);
  fs.syncDirectoryOf(path);
}

std::vector<std::optional<IoError>> replaceFiles(FileSystem& fs, const std::vector<Replacement>& replacements,
                                                 const std::string& tag) {
  std::vector<std::optional<IoError>> failures(replacements.size());
  auto temporaryOf = [&](std::size_t i) { return temporaryName(replacements[i].path, tag); };
  auto drop = [&](std::size_t i, const IoError& e) {
    failures[i] = e;
    try {
      fs.removeFile(temporaryOf(i));
    } catch (const IoError&) {
      // Written over by the next replace.
    }
  };
  // The temporary files written a batch at a time, each batch synced at
  // once, then renamed (closed before, as Windows renames no open file);
  // then each directory synced once. A batch holds a bounded number of
  // files open, so that a run with thousands of outputs needs no more
  // descriptors than one with a few.
  std::map<std::string, std::vector<std::size_t>> renamed;
  for (std::size_t start = 0; start < replacements.size(); start += kMostHeldOpen) {
    const std::size_t end = std::min(replacements.size(), start + kMostHeldOpen);
    std::vector<std::size_t> written;
    std::vector<std::unique_ptr<File>> files;
    for (std::size_t i = start; i < end; ++i) {
      const Replacement& r = replacements[i];
      try {
        if (holdsAlready(fs, r.path, r.bytes)) continue;
        // No lock: the name is this writer's own.
        auto file = createTemporary(fs, temporaryOf(i));
        file->write(r.bytes.data(), r.bytes.size());
        files.push_back(std::move(file));
        written.push_back(i);
      } catch (const IoError& e) {
        drop(i, e);
      }
    }
    std::vector<File*> toSync;
    for (auto& f : files) toSync.push_back(f.get());
    const auto syncFailures = fs.syncEach(toSync);
    files.clear();
    for (std::size_t k = 0; k < written.size(); ++k) {
      const std::size_t i = written[k];
      try {
        if (syncFailures[k]) throw *syncFailures[k];
        fs.renameFile(temporaryOf(i), replacements[i].path);
        renamed[directoryOf(replacements[i].path)].push_back(i);
      } catch (const IoError& e) {
        drop(i, e);
      }
    }
  }
  for (const auto& [directory, members] : renamed) {
    try {
      fs.syncDirectoryOf(replacements[members.front()].path);
    } catch (const IoError& e) {
      for (std::size_t i : members) failures[i] = e;
    }
  }
  return failures;
}

}  // namespace harvane::platform
