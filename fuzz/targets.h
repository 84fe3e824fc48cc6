// Entry points of the fuzz targets, shared by the libFuzzer programs and by
// the regression test that replays every saved input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harvane::fuzz {

// The bytes are the caller log of node 1; a whole run goes over them, with
// a board configuration, the statistics file and a few mail files in memory.
void runCallerLog(const std::uint8_t* data, std::size_t size);

// The first 8 bytes choose the session and the clock; the rest are an
// existing callerlog.dat that the session is entered into.
void runStatsUpdate(const std::uint8_t* data, std::size_t size);

// The first byte chooses the path and how many sessions to show; the rest is
// a callerlog.dat, shown as text, JSON and CSV and checked. The JSON must
// parse and every CSV row must have as many fields as the header row.
void runStatsReader(const std::uint8_t* data, std::size_t size);

// The first byte chooses the window and whether a history's file header goes
// in front, the second what is shown: the sessions, totals by a period, or
// callers ranked by a measure; the rest is a history, shown so as text, JSON
// and CSV. Every run ends with status 0 or 1, the JSON must parse and every
// CSV row must have as many fields as the header row.
void runHistoryQuery(const std::uint8_t* data, std::size_t size);

}  // namespace harvane::fuzz
