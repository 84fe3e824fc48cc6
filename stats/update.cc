#include "stats/update.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "platform/clock.h"
#include "record/coding.h"

namespace harvane::stats {
namespace {

using record::SessionRecord;

std::tm localDate(std::uint32_t t) {
  std::tm tm{};
  platform::localTime(static_cast<std::time_t>(t), tm);
  return tm;
}

std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

void addSession(record::DailyTotals& today, const record::SessionRecord& s, std::uint32_t now, const std::string& label) {
  today.stamp = now;
  record::storeLabel(today.dateLabel, label);
  today.downloads = wrappingAdd(today.downloads, s.downloads);
  today.downloadBytes = wrappingAdd(today.downloadBytes, s.downloadBytes);
  today.uploads = wrappingAdd(today.uploads, s.uploads);
  today.uploadBytes = wrappingAdd(today.uploadBytes, s.uploadBytes);
  today.messagesLeft = wrappingAdd(today.messagesLeft, s.messagesLeft);
  today.calls = wrappingAdd(today.calls, 1);
}

// Today's totals move into the previous day's, and start again from zero.
void moveDay(record::DailyTotals& today, record::DailyTotals& previous, std::uint32_t now, const std::string& label) {
  previous = today;
  today.stamp = now;
  record::storeLabel(today.dateLabel, label);
  today.downloads = today.downloadBytes = today.uploads = today.uploadBytes = 0;
  today.messagesLeft = today.calls = 0;
}

// Moves today's totals into the previous day's once their day has passed:
// an earlier year, month or day of month, each compared on its own.
void changeDay(record::DailyTotals& today, record::DailyTotals& previous, std::uint32_t now, const std::tm& nowTm,
               const std::string& label) {
  auto then = brokenDown(today.stamp);
  if (!then) return;
  if (then->tm_year < nowTm.tm_year || then->tm_mon < nowTm.tm_mon || then->tm_mday < nowTm.tm_mday) {
    moveDay(today, previous, now, label);
  }
}

void raise(record::PeakEntry& peak, std::int32_t value, const record::DateLabel& label) {
  if (value <= peak.value) return;
  peak.value = value;
  record::storeLabel(peak.dateLabel, std::string(label.data(), ::strnlen(label.data(), label.size() - 1)));
}

// In the order of the file, which is the order they are raised in.
void raisePeaks(record::DailyPeaks& p, const record::DailyTotals& t) {
  for (const auto& peak : record::kPeakFields) raise(p.*peak.entry, t.*peak.total, t.dateLabel);
}

void writeAt(platform::File& file, std::uint64_t offset, const unsigned char* data, std::size_t size) {
  file.seek(static_cast<std::int64_t>(offset), platform::Whence::Start);
  file.write(reinterpret_cast<const char*>(data), size);
}

}  // namespace

std::optional<std::tm> brokenDown(std::uint32_t stamp) {
  if (stamp == 0) return std::nullopt;
  std::tm tm = localDate(stamp);
  if (tm.tm_year < 70) return std::nullopt;
  return tm;
}

namespace {

record::StatsBlock newFileBlock(const record::SessionRecord& record, std::uint32_t now) {
  record::StatsBlock block;
  block.header = record::StatsHeader{0, 0, record::kNewLastSlot};
  record::DailyTotals& today = record.isCaller() ? block.callersToday : block.mailToday;
  addSession(today, record, now, record::dateLabelText(localDate(now)));
  // The first session does not enter the best-day records.
  return block;
}

}  // namespace

std::vector<unsigned char> newFileImage(const record::SessionRecord& record, std::uint32_t now) {
  std::vector<unsigned char> image(record::kNewFileSize, 0);
  record::StatsBlockBytes head = record::encode(newFileBlock(record, now));
  std::copy(head.begin(), head.end(), image.begin());
  record::SessionRecordBytes slot = record::encode(record);
  std::copy(slot.begin(), slot.end(), image.begin() + static_cast<std::ptrdiff_t>(record::slotOffset(0)));
  return image;
}

std::int32_t enterSession(record::StatsBlock& block, const record::SessionRecord& record, std::uint32_t now) {
  block.header = advance(block.header);
  std::tm nowTm = localDate(now);
  std::string label = record::dateLabelText(nowTm);
  changeDay(block.callersToday, block.callersPreviousDay, now, nowTm, label);
  changeDay(block.mailToday, block.mailPreviousDay, now, nowTm, label);
  record::DailyTotals& today = record.isCaller() ? block.callersToday : block.mailToday;
  record::DailyPeaks& peaks = record.isCaller() ? block.callerPeaks : block.mailPeaks;
  addSession(today, record, now, label);
  raisePeaks(peaks, today);
  return block.header.newestSlot;
}

namespace {

// A local calendar day, in the order of the calendar.
using Day = std::tuple<int, int, int>;

std::optional<Day> dayOf(std::uint32_t stamp) {
  const auto tm = brokenDown(stamp);
  if (!tm) return std::nullopt;
  return Day{tm->tm_year, tm->tm_mon, tm->tm_mday};
}

// Whether the file's today is already the day after the stamp's: a run of
// a later clock started it while this run, a moment before midnight,
// waited for the lock. Clocks further apart keep the rule of a run's own
// session, which takes the day a corrected clock reads.
bool startedTheDayAfter(const record::StatsBlock& block, std::uint32_t stamp) {
  const auto day = dayOf(stamp);
  if (!day) return false;
  using namespace std::chrono;
  const auto [y, m, d] = *day;
  const year_month_day next{sys_days{year{y + 1900} / month{static_cast<unsigned>(m + 1)} / d} + days{1}};
  const Day after{static_cast<int>(next.year()) - 1900, static_cast<int>(static_cast<unsigned>(next.month())) - 1,
                  static_cast<int>(static_cast<unsigned>(next.day()))};
  for (const record::DailyTotals* today : {&block.callersToday, &block.mailToday}) {
    if (dayOf(today->stamp) == after) return true;
  }
  return false;
}

}  // namespace

LateEntry enterLateSession(record::StatsBlock& block, const record::SessionRecord& record, std::uint32_t stamp) {
  block.header = advance(block.header);
  const std::tm tm = localDate(stamp);
  const Day day{tm.tm_year, tm.tm_mon, tm.tm_mday};
  const std::string label = record::dateLabelText(tm);
  // The day moves on only to a later day: another node may have started
  // the next one while this session waited.
  const std::pair<record::DailyTotals*, record::DailyTotals*> kinds[] = {
      {&block.callersToday, &block.callersPreviousDay}, {&block.mailToday, &block.mailPreviousDay}};
  for (const auto& [today, previous] : kinds) {
    const auto then = dayOf(today->stamp);
    if (then && *then < day) moveDay(*today, *previous, stamp, label);
  }
  const bool caller = record.isCaller();
  record::DailyTotals& today = caller ? block.callersToday : block.mailToday;
  record::DailyTotals& previous = caller ? block.callersPreviousDay : block.mailPreviousDay;
  record::DailyPeaks& peaks = caller ? block.callerPeaks : block.mailPeaks;
  const auto todays = dayOf(today.stamp);
  LateEntry entry{block.header.newestSlot, CountedIn::NoDay};
  record::DailyTotals* into = nullptr;
  if (!todays || *todays == day) {
    into = &today;
    entry.counted = CountedIn::Today;
  } else if (*todays > day && dayOf(previous.stamp) == day) {
    into = &previous;
    entry.counted = CountedIn::PreviousDay;
  }
  if (into != nullptr) {
    // Neither its day nor the time of its last update goes back.
    addSession(*into, record, std::max(into->stamp, stamp), label);
    raisePeaks(peaks, *into);
  }
  return entry;
}

namespace {

// A new file in one write after its whole length is reserved, so that a
// full disk fails before anything is written; any failure cuts the file
// back to nothing, so that the next run creates it whole.
void create(platform::FileSystem& fs, platform::File& file, const std::string& path, const SpooledSession& s) {
  const std::vector<unsigned char> image = newFileImage(s.record, s.stamp);
  try {
    file.reserve(image.size());
    writeAt(file, 0, image.data(), image.size());
    file.sync();
    fs.syncDirectoryOf(path);
  } catch (const platform::IoError&) {
    try {
      file.truncate(0);
      file.sync();
    } catch (const platform::IoError&) {
      // The first failure is the one to report.
    }
    throw;
  }
}

// The slot of the newest session of the record's node, if it is the record
// byte for byte; with `anyOfNode`, of any session of that node that is.
std::optional<std::int32_t> recordedAt(platform::File& file, const record::StatsHeader& h, std::uint64_t size,
                                       const SpooledSession& s, bool anyOfNode) {
  const record::SessionRecordBytes wanted = record::encode(s.record);
  std::optional<std::int32_t> found;
  visitNewestFirst(file, h, size, [&](std::int32_t slot, const unsigned char* bytes) {
    if (coding::getS16(bytes) != s.record.node) return true;
    if (std::equal(wanted.begin(), wanted.end(), bytes)) found = slot;
    return !found && anyOfNode;
  });
  return found;
}

// Enters one session into the held file: the run's own, or one that
// waited in the spool, which any session of its node in the ring may be.
Entered enterOne(platform::FileSystem& fs, platform::File& file, const std::string& path, const SpooledSession& s,
                 bool spooled, std::uint32_t now, CountedIn* counted = nullptr) {
  const bool anyOfNode = spooled;
  const std::uint64_t size = file.seek(0, platform::Whence::End);
  record::StatsBlockBytes bytes{};
  if (size >= record::kBlockSize) bytes = readBlock(file);
  if (size < record::kBlockSize || isBlank(bytes)) {
    // New, or its creation never finished.
    create(fs, file, path, s);
    Entered created;
    created.block = newFileBlock(s.record, s.stamp);
    return created;
  }
  record::StatsBlock block = record::decode(bytes);
  if (auto damage = headerDamage(block.header, size)) throw StatsError(*damage + ", left untouched");
  if (auto slot = recordedAt(file, block.header, size, s, anyOfNode)) {
    Entered found;
    found.slot = *slot;
    found.alreadyRecorded = true;
    found.block = block;
    return found;
  }

  const record::StatsHeader old = block.header;
  std::int32_t slot = 0;
  if (spooled) {
    // Stamped after this run's time, it was spooled by a clock that ran
    // ahead: it counts as of now, so that no later run dates today back.
    const LateEntry late = enterLateSession(block, s.record, std::min(s.stamp, now));
    slot = late.slot;
    if (counted) *counted = late.counted;
  } else if (startedTheDayAfter(block, s.stamp)) {
    // A run whose clock read a later day took the lock first (two nodes
    // either side of midnight): counted as a late session, so that today
    // is not dated back and the new day's sessions stay in the new day.
    const LateEntry late = enterLateSession(block, s.record, s.stamp);
    slot = late.slot;
    if (counted) *counted = late.counted;
  } else {
    slot = enterSession(block, s.record, s.stamp);
  }
  if (shows(old, slot) && old.lastSlot > 0) {
    // The slot still holds the oldest session that the old header shows:
    // let that session go first, so that no state shows the new session
    // in its place.
    record::StatsBlock evicted = record::decode(bytes);
    evicted.header.oldestSlot = block.header.oldestSlot;
    const record::StatsBlockBytes out = record::encode(evicted);
    writeAt(file, 0, out.data(), out.size());
    file.sync();
  }
  const record::SessionRecordBytes slotBytes = record::encode(s.record);
  writeAt(file, record::slotOffset(slot), slotBytes.data(), slotBytes.size());
  file.sync();
  const record::StatsBlockBytes out = record::encode(block);
  writeAt(file, 0, out.data(), out.size());
  file.sync();
  Entered entered;
  entered.slot = slot;
  entered.block = block;
  return entered;
}

RingContents readRingContents(platform::File& file, const record::StatsHeader& h) {
  RingContents ring;
  const std::uint64_t size = file.seek(0, platform::Whence::End);
  const bool whole = visitNewestFirst(file, h, size, [&](std::int32_t, const unsigned char* bytes) {
    // An unused slot is all zeros, as harvane-stats counts them.
    if (std::all_of(bytes, bytes + record::kSlotSize, [](unsigned char c) { return c == 0; })) return true;
    ++ring.sessions;
    record::SessionRecordBytes slot;
    std::copy(bytes, bytes + record::kSlotSize, slot.begin());
    const record::SessionRecord r = record::decode(slot);
    ring.newestOfNode.emplace(r.node, r);
    return true;
  });
  if (!whole) throw StatsError("read failed: the file ends early");
  return ring;
}

}  // namespace

Entered updateStatsFile(platform::FileSystem& fs, const std::string& path, const record::SessionRecord& record,
                        std::time_t now, std::chrono::milliseconds wait, const HistoryTarget* history,
                        bool readRing) {
  try {
    if (now < 0 || now > static_cast<std::time_t>(std::numeric_limits<std::uint32_t>::max())) {
      throw StatsError("the clock is outside the years 1970 to 2106");
    }
    const SpooledSession session{record, static_cast<std::uint32_t>(now)};
    std::unique_ptr<platform::File> file;
    try {
      file = fs.openExclusive(path, wait);
    } catch (const platform::LockBusy& e) {
      throw StatsBusy(e.message(path));
    }
    // Sessions that earlier runs of this node had to leave in its spool go
    // first, each with its own run's time. One entered before a crash kept
    // the spool from being removed is found in the ring and not entered again.
    const std::string spool = spoolPath(path, record.node);
    SpoolContents left = loadSpool(fs, spool, session.stamp);
    const std::vector<SpooledSession>& spooled = left.sessions;
    std::vector<RunSession> ours;
    std::vector<RunSession> entries;
    std::vector<SpooledSession> uncounted;
    for (const SpooledSession& s : spooled) {
      CountedIn counted = CountedIn::Today;
      const Entered one = enterOne(fs, *file, path, s, true, session.stamp, &counted);
      ours.push_back({one.slot, s});
      if (!one.alreadyRecorded) entries.push_back(ours.back());
      if (!one.alreadyRecorded && counted == CountedIn::NoDay) uncounted.push_back(s);
    }
    CountedIn counted = CountedIn::Today;
    Entered entered = enterOne(fs, *file, path, session, false, session.stamp, &counted);
    entered.ownUncounted = !entered.alreadyRecorded && counted == CountedIn::NoDay;
    ours.push_back({entered.slot, session});
    if (!entered.alreadyRecorded) entries.push_back(ours.back());
    if (left.present) {
      try {
        removeSpool(fs, spool);
      } catch (const platform::IoError& e) {
        // Its sessions are in the ring now: the next run finds them there
        // and does not enter them again.
        left.problem = e.message() + "; its sessions are entered all the same";
      }
    }
    entered.spooled = spooled.size();
    entered.uncounted = std::move(uncounted);
    entered.spoolPassedOver = std::move(left.passedOver);
    entered.spoolProblem = std::move(left.problem);
    entered.entries = std::move(entries);
    if (history) entered.history = appendToHistory(fs, *file, path, *history, ours, session.stamp);
    if (readRing) {
      try {
        entered.ring = readRingContents(*file, entered.block.header);
      } catch (const platform::IoError& e) {
        entered.ringProblem = e.message();
      } catch (const StatsError& e) {
        entered.ringProblem = path + ": " + e.what();
      }
    }
    return entered;
  } catch (const StatsBusy&) {
    throw;
  } catch (const platform::IoError& e) {
    throw StatsError(e.message());
  } catch (const StatsError& e) {
    throw StatsError(path + ": " + e.what());
  }
}

}  // namespace harvane::stats
