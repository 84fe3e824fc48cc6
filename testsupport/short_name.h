// The 8.3 short name that Windows gives a file, for tests that name a file
// by it.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace harvane::testing {

// `path` with its last name in its short form, or "" when it has none. Only
// the last name is shortened: the short form of a whole path lists every
// directory on the way, the temporary directory among them, where other
// tests create and remove theirs meanwhile, and Wine then fails it now and
// then.
inline std::string withShortLastName(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE h = ::FindFirstFileA(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return "";
  ::FindClose(h);
  if (found.cAlternateFileName[0] == '\0') return "";
  const std::string::size_type slash = path.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + found.cAlternateFileName;
}

}  // namespace harvane::testing
#endif
