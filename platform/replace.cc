#include "platform/replace.h"

#include <chrono>

namespace harvane::platform {

void replaceFile(FileSystem& fs, const std::string& path, std::string_view bytes, const std::string& tag) {
  const std::string temporary = path + "." + tag + ".tmp";
  try {
    {
      // Closed before the rename: Windows renames no file that is open.
      auto file = fs.openExclusive(temporary, std::chrono::milliseconds(0));
      file->truncate(0);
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
  fs.syncDirectoryOf(path);
}

}  // namespace harvane::platform
