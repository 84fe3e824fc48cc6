#include "stats/spool.h"

#include <memory>

namespace harvane::stats {
namespace {

std::string failure(const platform::IoError& e) { return e.message(); }

bool isBusy(const platform::IoError& e) { return e.op() == "lock"; }

// Renames the spool out of the way under a name no file has, so that the
// node's runs go on with a new one and the sysop finds the old one as it
// was; says what became of it.
std::string setAside(platform::FileSystem& fs, const std::string& path, std::uint32_t now) {
  const std::string base = path + kSetAsideMark + std::to_string(now);
  for (int n = 1; n <= 100; ++n) {
    const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    if (fs.sizeOf(aside)) continue;
    try {
      fs.renameFile(path, aside);
    } catch (const platform::IoError& e) {
      return "left as it is, since it could not be set aside: " + failure(e);
    }
    try {
      fs.syncDirectoryOf(path);
    } catch (const platform::IoError& e) {
      return "set aside as " + aside + ", perhaps not for good: " + failure(e);
    }
    return "set aside as " + aside;
  }
  return "left as it is: " + base + " and 99 names after it are taken";
}

struct Entries {
  std::vector<SpooledSession> sessions;
  std::optional<std::string> passedOver;
};

// Reads every entry of a spool that holds at most kMostSpooled.
Entries readEntries(platform::File& file, const std::string& path) {
  const std::uint64_t size = file.seek(0, platform::Whence::End);
  if (size / kSpoolEntrySize > kMostSpooled) {
    throw platform::IoError("read", path,
                            "holds " + std::to_string(size) + " bytes, more than " + std::to_string(kMostSpooled) +
                                " entries: no spool of Harvane's");
  }
  file.seek(0, platform::Whence::Start);
  Entries out;
  std::vector<std::uint64_t> failed;
  record::SpoolEntryBytes entry;
  std::size_t got = 0;
  for (std::uint64_t n = 1; (got = file.read(reinterpret_cast<char*>(entry.data()), entry.size())) == entry.size();
       ++n) {
    // A power cut may tear an append that crosses a sector, or land its
    // length without its bytes; such an entry is no session that a run made.
    if (!record::spoolEntryIsWhole(entry.data())) {
      failed.push_back(n);
      continue;
    }
    const record::SpoolEntry e = record::decodeSpoolEntry(entry.data());
    out.sessions.push_back({e.session, e.stamp.stamp});
  }
  std::string told;
  if (!failed.empty()) {
    told = failed.size() == 1 ? "entry " : "entries ";
    for (std::size_t i = 0; i < failed.size() && i < 5; ++i) told += (i ? ", " : "") + std::to_string(failed[i]);
    if (failed.size() > 5) told += " and " + std::to_string(failed.size() - 5) + " more";
    told += " of " + std::to_string(size / kSpoolEntrySize) +
            (failed.size() == 1 ? " fails its check" : " fail their check") +
            " (torn by a power cut, or damaged) and " + (failed.size() == 1 ? "is" : "are") + " passed over";
  }
  if (got != 0) {
    if (!told.empty()) told += "; ";
    told += "its last " + std::to_string(got) + " bytes, an entry cut short, are passed over";
  }
  if (!told.empty()) out.passedOver = path + ": " + told;
  return out;
}

}  // namespace

std::string spoolPath(const std::string& statsPath, std::int16_t node) {
  return statsPath + ".node" + std::to_string(node) + ".spool";
}

std::optional<std::string> spoolSession(platform::FileSystem& fs, const std::string& path,
                                        const SpooledSession& session) {
  bool existed = fs.sizeOf(path).has_value();
  std::optional<std::string> setAsideNote;
  // Only this node writes its spool; the lock only guards against a
  // mistaken second run of the same node.
  std::unique_ptr<platform::File> file;
  try {
    file = fs.openOwn(path, true);
  } catch (const platform::IoError& e) {
    // Nothing there to set aside but a link that leads nowhere.
    if (isBusy(e) || (!existed && dynamic_cast<const platform::SymbolicLinkRefused*>(&e) == nullptr)) throw;
    const std::string what = setAside(fs, path, session.stamp);
    if (what.rfind("set aside", 0) != 0) throw platform::IoError(e.op(), e.path(), e.reason() + "; " + what);
    setAsideNote = failure(e) + "; " + what;
    existed = false;
    file = fs.openOwn(path, true);
  }
  const std::uint64_t end = file->seek(0, platform::Whence::End);
  // A last entry cut short by a kill is overwritten, not built upon.
  const std::uint64_t whole = end - end % kSpoolEntrySize;
  const record::SpoolEntryBytes entry = record::encode(record::SpoolEntry{{session.stamp}, session.record});
  if (whole != end) file->truncate(whole);
  file->seek(static_cast<std::int64_t>(whole), platform::Whence::Start);
  file->write(reinterpret_cast<const char*>(entry.data()), entry.size());
  file->sync();
  if (!existed) fs.syncDirectoryOf(path);
  return setAsideNote;
}

std::vector<SpooledSession> readSpool(platform::FileSystem& fs, const std::string& path) {
  if (!fs.sizeOf(path)) return {};
  auto file = fs.openOwn(path, false);
  if (!file) return {};
  return readEntries(*file, path).sessions;
}

SpoolContents loadSpool(platform::FileSystem& fs, const std::string& path, std::uint32_t now) {
  SpoolContents contents;
  // A spool that cannot be seen waits for a later run.
  if (!fs.sizeOf(path)) return contents;
  try {
    auto file = fs.openOwn(path, false);
    if (!file) return contents;
    Entries entries = readEntries(*file, path);
    contents.present = true;
    contents.sessions = std::move(entries.sessions);
    contents.passedOver = std::move(entries.passedOver);
  } catch (const platform::IoError& e) {
    // Another run of this node is appending to it: it is whole, only not now.
    if (isBusy(e)) {
      contents.problem = failure(e) + "; its sessions wait for a later run";
    } else {
      contents.problem = failure(e) + "; its sessions are not entered, and it is " + setAside(fs, path, now);
    }
  }
  return contents;
}

void removeSpool(platform::FileSystem& fs, const std::string& path) {
  fs.removeFile(path);
  fs.syncDirectoryOf(path);
}

}  // namespace harvane::stats
