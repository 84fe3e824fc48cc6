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

// The first 4 bytes choose the session, the clock and the ring of
// callerlog.dat (empty, partly filled or full); the rest are an existing
// history file, to which the run that records the session appends.
void runHistoryAppend(const std::uint8_t* data, std::size_t size);

// The first byte chooses the path and how many sessions to show; the rest is
// a callerlog.dat, shown as text, JSON and CSV and checked. The JSON must
// parse and every CSV row must have as many fields as the header row.
void runStatsReader(const std::uint8_t* data, std::size_t size);

// The first byte chooses the window and whether a history's file header goes
// in front, the second what is shown (the sessions, totals by a period, or
// callers ranked by a measure) and whether each entry is encoded anew so
// that its check holds; the rest is a history, shown so as text, JSON and
// CSV. Every run ends with status 0 or 1, the JSON must parse and every
// CSV row must have as many fields as the header row.
void runHistoryQuery(const std::uint8_t* data, std::size_t size);

// The first byte chooses the encoding; the rest is a template, rendered
// from a board whose callers' names are Mustache tags, control characters
// and code page 437. It renders within the budget or is refused as a
// template error, nothing else; a UTF-8 or HTML output of a UTF-8
// template is UTF-8; and a UTF-8 rendering without column sections is what
// kainjow's own renderer makes of it.
void runTemplate(const std::uint8_t* data, std::size_t size);

}  // namespace harvane::fuzz
