// The files that harvane.toml has a run replace (the bulletins, the page,
// the metrics file), and the file harvane-stats --output replaces, are
// never files that the board keeps: a setting that names callerlog.dat, the
// history, a node's caller log or a template as an output would otherwise
// put a page in its place.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/harvane_toml.h"
#include "platform/file.h"

namespace harvane::outputs {

// The outputs' lock of the statistics file `statsPath`:
// "callerlog.dat.outputs.lock" beside it (driver/board_outputs.h).
std::string outputsLockPath(const std::string& statsPath);

// The hook's cursor of node `node`, "callerlog.dat.node3.hook", and the
// lock that the node's runs hold while they hand sessions to the hook,
// "callerlog.dat.node3.hook.lock" (driver/after_session.h).
std::string hookCursorPath(const std::string& statsPath, std::int16_t node);
std::string hookLockPath(const std::string& statsPath, std::int16_t node);

// Where the board keeps its own files, as a run finds them.
struct Board {
  std::string statsPath;
  std::string harvaneToml;
  std::optional<std::string> configuration;  // PCBDAT, when known
  // The 30th line of the configuration: each node's caller log is this
  // followed by the node's number.
  std::optional<std::string> callerLogBase;
};

// A file that the board keeps or a run writes. A file of each node
// (`perNode`) is every `path` + NUMBER + `suffix`, NUMBER a node number as
// a run writes it (-32768 to 32767); a message names it as `what` followed
// by the node's file ("the caller log CALLER2"), or as `what` alone when
// `what` names no file ("a node's spool").
struct BoardFile {
  BoardFile(std::string path, std::string what, bool output = false)
      : path(std::move(path)), what(std::move(what)), output(output) {}
  static BoardFile ofEachNode(std::string before, std::string after, std::string what, bool namedPerNode) {
    BoardFile file(std::move(before), std::move(what));
    file.perNode = true;
    file.suffix = std::move(after);
    file.namedPerNode = namedPerNode;
    return file;
  }

  std::string path;
  std::string what;
  bool output = false;  // a bulletin, the page or the metrics file
  bool history = false;
  bool perNode = false;
  std::string suffix;
  std::string tail;  // of a node's file, what may follow `suffix` (then anything)
  bool namedPerNode = false;
};

// Every file the board keeps (callerlog.dat, each node's spool,
// harvane.toml, the history it names, the board configuration, each node's
// caller log, the templates), then every file a run writes from
// `extensions`: each bulletin in the file's order, the page, the metrics
// file.
std::vector<BoardFile> boardFiles(const Board& board, const config::Extensions& extensions);

// Whether a replace of a path would replace a kept file, judged by what
// the paths lead to: the file itself where it exists (its identity, which
// catches hard links, other spellings, other cases on a file system that
// ignores case, and on Windows short names, \\?\ paths and streams), and
// where it does not, the identity of its directory and its last name. Each
// path and each directory is looked up once, whatever the number of files
// compared with it.
class ClashCheck {
 public:
  explicit ClashCheck(platform::FileSystem& fs) : fs_(fs) {}

  // Keeps `file` from every later output. A file of each node is found by
  // its name, and where one exists, by its identity too.
  void keep(const BoardFile& file);

  // How a message names the first kept file that a replace of `output`
  // would replace, or nothing.
  // Replacing renames over the output's own name: a link there is
  // replaced, not the file it leads to (`last`: Keep); a file written in
  // place is the file the link leads to (Follow).
  std::optional<std::string> clashOf(const std::string& output, platform::LastLink last = platform::LastLink::Keep);

  // Forgets every file kept, and keeps what was looked up on disk (each
  // path, each directory and its names), for a check of other outputs
  // against other kept files made from the same looks.
  void forgetKept();

 private:
  struct Where {
    std::optional<platform::FileId> file;
    std::optional<platform::FileId> directory;
    std::string name;     // as the directory takes it, for comparing
    std::string lexical;  // the whole path, for when its directory is not there
  };
  struct Family {
    std::optional<platform::FileId> directory;
    std::string lexical;  // of the prefix, for when its directory is not there
    std::string prefix;
    std::string suffix;
    std::string tail;
    BoardFile file;
  };
  Where where(const std::string& path, platform::LastLink last);
  std::optional<platform::FileId> directory(const std::string& path);
  const std::vector<std::string>& namesIn(const std::string& directory);
  std::optional<std::string> familyMember(const Where& w) const;

  platform::FileSystem& fs_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> files_;
  using Entry = std::pair<std::pair<std::uint64_t, std::uint64_t>, std::string>;  // a directory and a name
  std::map<Entry, std::string> entries_;
  // The outputs whose temporary files are kept files, and the outputs kept.
  std::map<Entry, std::string> temporaries_;
  std::map<Entry, std::string> outputs_;
  std::map<std::string, std::string> lexical_;
  std::vector<Family> families_;
  std::map<std::string, std::optional<platform::FileId>> directories_;
  std::map<std::pair<std::string, platform::LastLink>, Where> paths_;
  std::map<std::string, std::vector<std::string>> names_;
};

// Leaves out of `extensions` every output (each bulletin, the page, the
// metrics file, in that order) that names a file `board` keeps, the
// history, harvane.toml's template of an output, or an output that comes
// before it. Returns one line for each, "harvane: OUTPUT: not written: it
// names WHAT". Leaves out the history too when it names another file the
// board keeps ("harvane: FILE: not written as the history: it names WHAT").
std::vector<std::string> leaveOutClashes(platform::FileSystem& fs, config::Extensions& extensions, const Board& board);

}  // namespace harvane::outputs
