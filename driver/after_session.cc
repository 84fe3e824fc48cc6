#include "driver/after_session.h"

#include <algorithm>
#include <new>
#include <optional>

#include "outputs/clash.h"
#include "platform/replace.h"
#include "record/coding.h"
#include "record/stats_block.h"
#include "stats/stats_file.h"
#include "views/stats_view.h"

namespace harvane::driver {
namespace {

constexpr std::string_view kCursorHeading = "harvane hook cursor 1\n";
// A cursor that names no session: the hook has taken none of the node's
// sessions that the ring holds.
constexpr std::string_view kNoSession = "none\n";
constexpr std::string_view kHexDigits = "0123456789abcdef";
// More than any cursor holds: what is longer is no cursor.
constexpr std::size_t kMostCursorBytes = 1024;

// The node's last session that the hook took; nothing for none.
using Cursor = std::optional<record::SessionRecordBytes>;

std::string cursorText(const Cursor& last) {
  std::string out(kCursorHeading);
  if (!last) return out + std::string(kNoSession);
  for (const unsigned char b : *last) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return out + "\n";
}

// The cursor a file holds, or nothing when it holds none that this
// version wrote.
std::optional<Cursor> parseCursor(std::string_view text) {
  if (!text.starts_with(kCursorHeading)) return std::nullopt;
  text.remove_prefix(kCursorHeading.size());
  if (text == kNoSession) return Cursor{};
  record::SessionRecordBytes bytes{};
  if (text.size() != 2 * bytes.size() + 1 || text.back() != '\n') return std::nullopt;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto high = kHexDigits.find(text[2 * i]);
    const auto low = kHexDigits.find(text[2 * i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return Cursor{bytes};
}

// What the node's cursor file holds: nothing when there is none. Throws
// CursorDamage for a file that holds no cursor, and IoError for one that
// could not be read, which may be read at the next run: its place is kept.
struct CursorDamage {
  std::string what;
};
std::optional<Cursor> readCursor(platform::FileSystem& fs, const std::string& path) {
  std::unique_ptr<platform::File> file;
  try {
    file = fs.openShared(path);
  } catch (const platform::IoError&) {
    // Only a cursor that is not there at all starts anew.
    if (!fs.identify(path, platform::LastLink::Keep)) return std::nullopt;
    throw;
  }
  const std::string text = platform::readAtMost(*file, kMostCursorBytes);
  auto cursor = text.size() <= kMostCursorBytes ? parseCursor(text) : std::nullopt;
  if (!cursor) throw CursorDamage{path + ": not a hook cursor of this version"};
  return cursor;
}

// The node's sessions that the ring holds after `last`, oldest first, the
// newest `most` of them at most; `lostPlace` when the ring no longer holds
// `last` itself.
struct Pending {
  std::vector<stats::RunSession> sessions;
  bool lostPlace = false;
};
Pending pendingAfter(const HookSource& source, const Cursor& last, std::size_t most) {
  Pending pending;
  if (most == 0) return pending;
  try {
    auto file = source.fs.openSharedLocked(source.statsPath, source.lockWait);
    const std::uint64_t size = file->seek(0, platform::Whence::End);
    if (size < record::kBlockSize) return pending;
    file->seek(0, platform::Whence::Start);
    const record::StatsBlockBytes bytes = stats::readBlock(*file);
    if (stats::isBlank(bytes)) return pending;
    const record::StatsHeader header = record::decode(bytes).header;
    if (auto damage = stats::headerDamage(header, size)) throw stats::StatsError(source.statsPath + ": " + *damage);
    bool found = false;
    stats::visitNewestFirst(*file, header, size, [&](std::int32_t slot, const unsigned char* at) {
      if (coding::getS16(at) != source.node) return true;
      if (last && std::equal(last->begin(), last->end(), at)) {
        found = true;
        return false;
      }
      record::SessionRecordBytes copy;
      std::copy_n(at, copy.size(), copy.begin());
      pending.sessions.push_back({slot, {record::decode(copy), 0}});
      return pending.sessions.size() < most;
    });
    pending.lostPlace = last && !found;
  } catch (const platform::IoError& e) {
    throw stats::StatsError(source.statsPath + ": " + e.op() + " failed: " + e.reason());
  }
  std::reverse(pending.sessions.begin(), pending.sessions.end());
  return pending;
}

void replaceCursor(const HookSource& source, const std::string& path, const Cursor& last) {
  platform::replaceFile(source.fs, path, cursorText(last), "node" + std::to_string(source.node));
}

// The cursor of a node that has none that can be taken: just in front of
// the sessions this run entered, or of the one it found recorded already,
// so that the past is not handed over (a board's first [hook]) and the
// run's own sessions are.
Cursor startingCursor(const HookSource& source, const stats::Entered& entered) {
  const std::size_t ours = entered.entries.empty() ? (entered.alreadyRecorded ? 1 : 0) : entered.entries.size();
  const Pending newest = pendingAfter(source, std::nullopt, ours + 1);
  if (newest.sessions.size() <= ours) return std::nullopt;
  return record::encode(newest.sessions.front().session.record);
}

}  // namespace

std::string reasonOf(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "out of memory" : e.what();
}

bool runHook(const HookSettings& hook, const std::vector<stats::RunSession>& sessions, const record::StatsBlock& block,
             const std::function<void(const std::string&)>& errors,
             const std::function<bool(const stats::RunSession&)>& delivered, const ChildRunner& runChild) {
  const std::chrono::seconds timeout(hook.timeoutSeconds);
  // One timeout for all of the run's sessions: the run never waits longer.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string hookName = "harvane: hook " + hook.command.front();
  for (auto s = sessions.begin(); s != sessions.end(); ++s) {
    const std::string what = hookName + " for the session in slot " + std::to_string(s->slot);
    const auto after = static_cast<std::size_t>(sessions.end() - s - 1);
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string rest = after == 0   ? ""
                               : after == 1 ? " and the one after it"
                                            : " and the " + std::to_string(after) + " after it";
      errors(what + rest + " was not run: its " + std::to_string(timeout.count()) + " s were spent");
      return false;
    }
    std::optional<std::string> failure;
    try {
      const std::string input = views::sessionEventJson(s->slot, s->session.record, block) + "\n";
      const platform::ChildEnd end = runChild(hook.command, input, deadline);
      if (end.how != platform::ChildEnd::How::Exited || end.code != 0) failure = platform::describe(end, timeout);
    } catch (const std::exception& e) {
      // Out of memory, or no thread or process to be had.
      failure = "could not be run: " + reasonOf(e);
    }
    if (failure) {
      errors(what + " " + *failure);
      // In order: the later ones wait for the one that failed.
      if (after == 1) {
        errors(hookName + " was not run for the session after slot " + std::to_string(s->slot) +
               ": it waits for the node's next run");
      } else if (after > 1) {
        errors(hookName + " was not run for the " + std::to_string(after) + " sessions after slot " +
               std::to_string(s->slot) + ": they wait for the node's next run");
      }
      return false;
    }
    if (!delivered(*s)) return false;
  }
  return true;
}

bool afterSession(const Extensions& extensions, const HookSource& source, const stats::Entered& entered,
                  const std::function<void(const std::string&)>& errors, const ChildRunner& runChild) {
  if (!extensions.hook) return true;
  const std::string cursorPath = outputs::hookCursorPath(source.statsPath, source.node);
  const std::string waits = "; the node's sessions wait for its next run";
  bool good = true;
  std::unique_ptr<platform::File> lock;
  Pending pending;
  try {
    // Two runs of one node never hand over the same session.
    lock = source.fs.openExclusive(outputs::hookLockPath(source.statsPath, source.node), source.lockWait);
    std::optional<Cursor> cursor;
    try {
      cursor = readCursor(source.fs, cursorPath);
    } catch (const CursorDamage& d) {
      errors("harvane: " + d.what + "; the hook starts anew with this run's sessions");
      good = false;
    }
    if (!cursor) {
      cursor = startingCursor(source, entered);
      try {
        replaceCursor(source, cursorPath, *cursor);
      } catch (const platform::IoError& e) {
        // Without a cursor the next run could not tell what this one handed over.
        errors("harvane: " + e.path() + ": " + e.op() + " failed: " + e.reason() +
               "; the hook was not run: it needs its cursor to hand each session over once");
        return false;
      }
    }
    pending = pendingAfter(source, *cursor, kMostHandedOver);
    if (pending.lostPlace) {
      errors("harvane: " + cursorPath + ": the session the hook took last is no longer in " + source.statsPath +
             "; sessions of the node recorded in between may not have reached it");
      good = false;
    }
  } catch (const platform::IoError& e) {
    errors("harvane: " + e.path() + ": " + e.op() + " failed: " + e.reason() + waits);
    return false;
  } catch (const stats::StatsError& e) {
    errors("harvane: " + std::string(e.what()) + waits);
    return false;
  }
  if (entered.alreadyRecorded && pending.sessions.empty()) {
    // A rerun on an unchanged caller log: without a word the sysop would
    // not know whether the hook has the session.
    errors("harvane: the hook was not run: it was handed the session in slot " + std::to_string(entered.slot) +
           " when it was recorded");
  }
  const auto moveOn = [&](const stats::RunSession& s) {
    try {
      replaceCursor(source, cursorPath, record::encode(s.session.record));
      return true;
    } catch (const platform::IoError& e) {
      errors("harvane: " + e.path() + ": " + e.op() + " failed: " + e.reason() +
             "; the node's next run hands the hook the session in slot " + std::to_string(s.slot) + " again");
      return false;
    }
  };
  return runHook(*extensions.hook, pending.sessions, entered.block, errors, moveOn, runChild) && good;
}

}  // namespace harvane::driver
