#include "stats/update.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/clock.h"

namespace harvane::stats {
namespace {

using record::SessionRecord;

std::tm localDate(std::uint32_t t) {
  std::tm tm{};
  platform::localTime(static_cast<std::time_t>(t), tm);
  return tm;
}

bool isCaller(const record::SessionRecord& record) {
  return record.kind == static_cast<std::int16_t>(record::SessionKind::Caller);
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

// Moves today's totals into the previous day's once their day has passed:
// an earlier year, month or day of month, each compared on its own.
void changeDay(record::DailyTotals& today, record::DailyTotals& previous, std::uint32_t now, const std::tm& nowTm,
               const std::string& label) {
  auto then = brokenDown(today.stamp);
  if (!then) return;
  if (then->tm_year < nowTm.tm_year || then->tm_mon < nowTm.tm_mon || then->tm_mday < nowTm.tm_mday) {
    previous = today;
    today.stamp = now;
    record::storeLabel(today.dateLabel, label);
    today.downloads = today.downloadBytes = today.uploads = today.uploadBytes = 0;
    today.messagesLeft = today.calls = 0;
  }
}

void raise(record::PeakEntry& peak, std::int32_t value, const record::DateLabel& label) {
  if (value <= peak.value) return;
  peak.value = value;
  record::storeLabel(peak.dateLabel, std::string(label.data(), ::strnlen(label.data(), label.size() - 1)));
}

void raisePeaks(record::DailyPeaks& p, const record::DailyTotals& t) {
  raise(p.calls, t.calls, t.dateLabel);
  raise(p.downloads, t.downloads, t.dateLabel);
  raise(p.downloadBytes, t.downloadBytes, t.dateLabel);
  raise(p.uploads, t.uploads, t.dateLabel);
  raise(p.uploadBytes, t.uploadBytes, t.dateLabel);
  raise(p.messagesLeft, t.messagesLeft, t.dateLabel);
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

std::vector<unsigned char> newFileImage(const record::SessionRecord& record, std::uint32_t now) {
  record::StatsBlock block;
  block.header = record::StatsHeader{0, 0, record::kNewLastSlot};
  record::DailyTotals& today = isCaller(record) ? block.callersToday : block.mailToday;
  addSession(today, record, now, record::dateLabelText(localDate(now)));
  // The first session does not enter the best-day records.
  std::vector<unsigned char> image(record::kNewFileSize, 0);
  record::StatsBlockBytes head = record::encode(block);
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
  record::DailyTotals& today = isCaller(record) ? block.callersToday : block.mailToday;
  record::DailyPeaks& peaks = isCaller(record) ? block.callerPeaks : block.mailPeaks;
  addSession(today, record, now, label);
  raisePeaks(peaks, today);
  return block.header.newestSlot;
}

void updateStatsFile(platform::FileSystem& fs, const std::string& path, const record::SessionRecord& record,
                     std::time_t now, std::chrono::milliseconds wait) {
  try {
    if (now < 0 || now > static_cast<std::time_t>(std::numeric_limits<std::uint32_t>::max())) {
      throw StatsError("the clock is outside the years 1970 to 2106");
    }
    const auto stamp = static_cast<std::uint32_t>(now);
    auto file = fs.openExclusive(path, wait);
    std::uint64_t size = file->seek(0, platform::Whence::End);
    if (size < record::kBlockSize) {
      // New, or its creation never finished: filled as new.
      std::vector<unsigned char> image = newFileImage(record, stamp);
      writeAt(*file, 0, image.data(), image.size());
      file->sync();
      fs.syncDirectoryOf(path);
      return;
    }
    record::StatsBlock block = readBlock(*file);
    if (auto damage = headerDamage(block.header, size)) throw StatsError(*damage + ", left untouched");
    std::int32_t slot = enterSession(block, record, stamp);
    record::SessionRecordBytes slotBytes = record::encode(record);
    writeAt(*file, record::slotOffset(slot), slotBytes.data(), slotBytes.size());
    file->sync();
    record::StatsBlockBytes bytes = record::encode(block);
    writeAt(*file, 0, bytes.data(), bytes.size());
    file->sync();
  } catch (const platform::IoError& e) {
    throw StatsError(path + ": " + e.op() + " failed: " + e.reason());
  } catch (const StatsError& e) {
    throw StatsError(path + ": " + e.what());
  }
}

}  // namespace harvane::stats
