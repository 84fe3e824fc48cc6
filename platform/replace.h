// Replacing a file that others read while it changes (a bulletin a caller
// is shown, a page a web server sends, a metrics file a collector scrapes):
// they see the old file or the new one, whole, never a part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace harvane::platform {

// Writes `bytes` to a temporary file beside `path`, syncs it, renames it
// over `path` and syncs the directory. `tag` makes the temporary name the
// writer's own (a node, a program), so that two writers of one output never
// write one temporary file: the name is `path` + "." + tag + ".tmp". What
// is at that name before (a file a crash left, a link) is removed, and the
// temporary file created new in its place: nothing there is written
// through. A failure before the rename removes the temporary file where it
// can and leaves `path` as it was; one in the directory's sync leaves the
// new file in place, perhaps not yet durable. Either way the IoError names what
// failed. A FIFO, a device or a socket at `path` (or a link to one) is not
// replaced: IoError("replace", path, kNotRegularFile), before anything is
// written.
// When the directory of `path` is not there, the IoError names the
// directory, with the reason kNoDirectory.
void replaceFile(FileSystem& fs, const std::string& path, std::string_view bytes, const std::string& tag);

inline constexpr const char* kNoDirectory = "no such directory (an output's directory is not made for it)";

// The temporary name of `path` for the writer `tag`: `path` + "." + tag +
// ".tmp".
std::string temporaryName(const std::string& path, const std::string& tag);

// Removes what a replace of `path` by the writer `tag` that was stopped
// (killed, its power cut) left at the temporary name, when it is surely
// that: a regular file of this user's with no other name
// (FileSystem::isLoneFile). Anything else there is left alone. Throws
// IoError when the removal fails.
void removeLeftover(FileSystem& fs, const std::string& path, const std::string& tag);

struct Replacement {
  std::string path;
  std::string bytes;
};

// Replaces each file as replaceFile does, each on its own, but syncs each
// directory once, after the last rename into it; a file that already holds
// exactly its new bytes is left as it is. Returns what failed for each
// replacement, in their order: nothing for one that was made.
std::vector<std::optional<IoError>> replaceFiles(FileSystem& fs, const std::vector<Replacement>& replacements,
                                                 const std::string& tag);

}  // namespace harvane::platform
