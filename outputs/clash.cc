#include "outputs/clash.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "stats/spool.h"

namespace harvane::outputs {

namespace {

using Key = std::pair<std::uint64_t, std::uint64_t>;
Key keyOf(const platform::FileId& id) { return {id.volume, id.index}; }

// A path cut before its last name: the directory to look up ("" for the
// current one), what comes before the name, and the name.
struct Split {
  std::string directory;
  std::string lead;
  std::string name;
};

Split split(const std::string& path) {
  const auto slash = path.find_last_of(platform::kDirectorySeparators);
  if (slash == std::string::npos) {
#ifdef _WIN32
    // "Z:NAME" lies in the current directory of drive Z.
    if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2) + ".", path.substr(0, 2), path.substr(2)};
#endif
    return {"", "", path};
  }
  // The separator stays with the directory: "Z:\" is the drive's root, where "Z:" would be its current directory.
  return {path.substr(0, slash + 1), path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A name as the directory tells it from others. Windows ignores the case of
// letters, and drops dots and spaces at the end of a name unless the path
// starts with \\?\, which takes every name as it stands.
std::string comparedName(std::string name, [[maybe_unused]] bool verbatim) {
#ifdef _WIN32
  if (!verbatim && name.find_first_not_of(". ") != std::string::npos) {
    name.erase(name.find_last_not_of(". ") + 1);
  }
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
  return name;
}

bool verbatimPath(const std::string& path) {
#ifdef _WIN32
  return path.rfind("\\\\?\\", 0) == 0;
#else
  (void)path;
  return false;
#endif
}

// The whole path from the root, "." and ".." taken by their letters: only
// for paths whose directory is not there to be looked up.
std::string lexicalPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) full = path;
  return comparedName(full.lexically_normal().generic_string(), true);
}

// The node's number in `name`, if `name` is `prefix` + NUMBER + `suffix`
// with NUMBER written as a run writes a node (std::to_string of a 16-bit
// signed value); with a `tail`, if it is that followed by `tail` and
// anything (a spool set aside, "callerlog.dat.node1.spool.aside-STAMP").
std::optional<std::string> nodeIn(std::string name, const std::string& prefix, const std::string& suffix,
                                  const std::string& tail = "") {
  if (!tail.empty()) {
    const auto at = name.find(suffix + tail, prefix.size());
    if (at == std::string::npos) return std::nullopt;
    name.resize(at + suffix.size());
  }
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t digits = number[0] == '-' ? 1 : 0;
  if (number.size() == digits || number.size() - digits > 5 ||
      number.find_first_not_of("0123456789", digits) != std::string::npos ||
      (number[digits] == '0' && number.size() > digits + 1) || number == "-0") {
    return std::nullopt;
  }
  const long value = std::stol(number);
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return number;
}

// The output whose temporary file `name` is ("A.ANS" for "A.ANS.node2.tmp"
// or "A.ANS.harvane-stats.tmp"), as platform::replaceFile names them: a
// replace removes what is at that name and renames it over the output.
std::optional<std::string> temporaryFileOf(const std::string& name) {
  static const std::string kTmp = ".tmp";
  static const std::string kStats = ".harvane-stats";
  if (name.size() <= kTmp.size() || name.compare(name.size() - kTmp.size(), kTmp.size(), kTmp) != 0) {
    return std::nullopt;
  }
  const std::string tagged = name.substr(0, name.size() - kTmp.size());
  if (tagged.size() > kStats.size() && tagged.compare(tagged.size() - kStats.size(), kStats.size(), kStats) == 0) {
    return tagged.substr(0, tagged.size() - kStats.size());
  }
  const auto dot = tagged.rfind(".node");
  if (dot == std::string::npos || dot == 0 || !nodeIn(tagged.substr(dot), ".node", "")) return std::nullopt;
  return tagged.substr(0, dot);
}

std::string nameOfMember(const BoardFile& family, const std::string& node) {
  return family.namedPerNode ? family.what + family.path + node + family.suffix : family.what;
}

// What comes before and after the node's number in the name of a node's
// file beside callerlog.dat (its spool, its hook cursor), taken from the
// file's own name maker.
std::pair<std::string, std::string> nodeNameParts(const std::string& statsPath,
                                                  std::string (*pathOf)(const std::string&, std::int16_t)) {
  const std::string zero = pathOf(statsPath, 0);
  const std::string one = pathOf(statsPath, 1);
  const auto at = static_cast<std::size_t>(std::mismatch(zero.begin(), zero.end(), one.begin()).first - zero.begin());
  return {zero.substr(0, at), zero.substr(at + 1)};
}

}  // namespace

std::string outputsLockPath(const std::string& statsPath) { return statsPath + ".outputs.lock"; }

std::string hookCursorPath(const std::string& statsPath, std::int16_t node) {
  return statsPath + ".node" + std::to_string(node) + ".hook";
}

std::string hookLockPath(const std::string& statsPath, std::int16_t node) {
  return hookCursorPath(statsPath, node) + ".lock";
}

std::vector<BoardFile> boardFiles(const Board& board, const config::Extensions& extensions) {
  std::vector<BoardFile> files;
  files.emplace_back(board.statsPath, "the statistics file " + board.statsPath);
  for (const auto& [pathOf, what] : {std::pair{&stats::spoolPath, "a node's spool"},
                                     std::pair{&hookCursorPath, "a node's hook cursor"},
                                     std::pair{&hookLockPath, "a node's hook lock"}}) {
    const auto [prefix, suffix] = nodeNameParts(board.statsPath, pathOf);
    files.push_back(BoardFile::ofEachNode(prefix, suffix, what, false));
  }
  // The sessions of a spool set aside wait there for the sysop to mend it.
  const auto [spoolPrefix, spoolSuffix] = nodeNameParts(board.statsPath, &stats::spoolPath);
  BoardFile setAside = BoardFile::ofEachNode(spoolPrefix, spoolSuffix, "a node's spool set aside", false);
  setAside.tail = stats::kSetAsideMark;
  files.push_back(std::move(setAside));
  files.emplace_back(board.harvaneToml, board.harvaneToml + " itself");
  const std::string lock = outputsLockPath(board.statsPath);
  files.emplace_back(lock, "the outputs' lock " + lock);
  if (extensions.history) {
    files.emplace_back(extensions.history->file, "the history file " + extensions.history->file);
    files.back().history = true;
  }
  if (board.configuration) files.emplace_back(*board.configuration, "the board configuration " + *board.configuration);
  if (board.callerLogBase) files.push_back(BoardFile::ofEachNode(*board.callerLogBase, "", "the caller log ", true));
  // Every template is kept before any output is looked at: a later
  // bulletin's template is read after an earlier bulletin is rendered.
  const std::vector<config::Output> outputs = extensions.outputs();
  for (const config::Output& o : outputs) {
    if (o.display && o.display->templatePath) {
      files.emplace_back(*o.display->templatePath, "the template of [" + o.section + "]");
    }
  }
  for (const config::Output& o : outputs) files.emplace_back(o.path, "the output of [" + o.section + "] too", true);
  return files;
}

std::optional<platform::FileId> ClashCheck::directory(const std::string& path) {
  const auto known = directories_.find(path);
  if (known != directories_.end()) return known->second;
  return directories_.emplace(path, fs_.identify(path, platform::LastLink::Follow)).first->second;
}

const std::vector<std::string>& ClashCheck::namesIn(const std::string& directory) {
  const auto known = names_.find(directory);
  if (known != names_.end()) return known->second;
  return names_.emplace(directory, fs_.namesIn(directory)).first->second;
}

void ClashCheck::forgetKept() {
  files_.clear();
  entries_.clear();
  temporaries_.clear();
  outputs_.clear();
  lexical_.clear();
  families_.clear();
}

ClashCheck::Where ClashCheck::where(const std::string& path, platform::LastLink last) {
  const auto known = paths_.find({path, last});
  if (known != paths_.end()) return known->second;
  const Split s = split(path);
  Where& w = paths_[{path, last}];
  w.file = fs_.identify(path, last);
  w.directory = directory(s.directory);
  w.name = comparedName(s.name, verbatimPath(path));
  if (!w.directory) w.lexical = lexicalPath(path);
  return w;
}

void ClashCheck::keep(const BoardFile& file) {
  if (file.perNode) {
    const Split s = split(file.path);
    Family family{directory(s.directory), {}, comparedName(s.name, true), comparedName(file.suffix, true),
                  comparedName(file.tail, true), file};
    if (!family.directory) family.lexical = lexicalPath(file.path);
    // The nodes' files that are there, each by what it is: another name
    // of one (a hard link, a short name) is that node's file too.
    if (family.directory) {
      for (const std::string& name : namesIn(s.directory)) {
        const auto node = nodeIn(comparedName(name, true), family.prefix, family.suffix, family.tail);
        if (!node) continue;
        if (const auto id = fs_.identify(s.lead + name, platform::LastLink::Follow)) {
          files_.emplace(keyOf(*id), nameOfMember(file, *node));
        }
      }
    }
    families_.push_back(std::move(family));
    return;
  }
  const Where w = where(file.path, file.output ? platform::LastLink::Keep : platform::LastLink::Follow);
  if (w.file) files_.emplace(keyOf(*w.file), file.what);
  if (w.directory) {
    entries_.emplace(std::pair{keyOf(*w.directory), w.name}, file.what);
    // The output whose temporary file this is would remove it.
    if (const auto output = temporaryFileOf(w.name)) {
      temporaries_.emplace(std::pair{keyOf(*w.directory), *output}, file.what + " by its temporary file");
    }
    if (file.output) outputs_.emplace(std::pair{keyOf(*w.directory), w.name}, file.what);
  } else {
    lexical_.emplace(w.lexical, file.what);
  }
}

std::optional<std::string> ClashCheck::familyMember(const Where& w) const {
  for (const Family& f : families_) {
    if (w.directory && f.directory) {
      if (!(*w.directory == *f.directory)) continue;
      if (const auto node = nodeIn(w.name, f.prefix, f.suffix, f.tail)) return nameOfMember(f.file, *node);
    } else if (!w.directory && !f.directory) {
      if (const auto node = nodeIn(w.lexical, f.lexical, f.suffix, f.tail)) return nameOfMember(f.file, *node);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ClashCheck::clashOf(const std::string& output, platform::LastLink last) {
#ifdef _WIN32
  // "NAME:STREAM" writes into a stream of the file NAME, which may be one
  // the board keeps before NAME is there for a check to find.
  if (split(output).name.find(':') != std::string::npos) return "a stream of a file (a name with ':')";
#endif
  const Where w = where(output, last);
  if (w.file) {
    if (const auto found = files_.find(keyOf(*w.file)); found != files_.end()) return found->second;
  }
  if (w.directory) {
    const std::pair entry{keyOf(*w.directory), w.name};
    if (const auto found = entries_.find(entry); found != entries_.end()) return found->second;
    if (const auto found = temporaries_.find(entry); found != temporaries_.end()) return found->second;
    // An output written before this one would remove it.
    if (const auto output = temporaryFileOf(w.name)) {
      if (const auto found = outputs_.find({entry.first, *output}); found != outputs_.end()) {
        return "the temporary file of " + found->second.substr(0, found->second.rfind(" too"));
      }
    }
  } else if (const auto found = lexical_.find(w.lexical); found != lexical_.end()) {
    return found->second;
  }
  return familyMember(w);
}

std::vector<std::string> leaveOutClashes(platform::FileSystem& fs, config::Extensions& extensions, const Board& board) {
  std::vector<std::string> problems;
  const std::vector<BoardFile> files = boardFiles(board, extensions);
  // One check for the history and the outputs: each path is looked up once.
  ClashCheck check(fs);
  if (extensions.history) {
    // The history is written through a link at its name, and a file there
    // that is kept for something else would be lost: a node's spool is
    // removed by the run that enters it, and a new history is written over
    // an empty file (a caller log the host has just made).
    for (const BoardFile& f : files) {
      if (!f.output && !f.history) check.keep(f);
    }
    if (const auto what = check.clashOf(extensions.history->file, platform::LastLink::Follow)) {
      problems.push_back("harvane: " + extensions.history->file + ": not written as the history: it names " + *what);
      extensions.history.reset();
    }
  }
  if (std::none_of(files.begin(), files.end(), [](const BoardFile& f) { return f.output; })) return problems;
  check.forgetKept();
  for (const BoardFile& f : files) {
    if (!f.output) check.keep(f);
  }
  // Each output in turn, kept from the later ones once it is to be written.
  std::vector<bool> written;
  for (const BoardFile& f : files) {
    if (!f.output) continue;
    const auto what = check.clashOf(f.path);
    if (what) {
      problems.push_back("harvane: " + f.path + ": not written: it names " + *what);
    } else {
      check.keep(f);
    }
    written.push_back(!what);
  }
  extensions.keepOutputs(written);
  return problems;
}

}  // namespace harvane::outputs
