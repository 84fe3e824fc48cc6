// The child that child_test runs: each argument pair an act, done in turn,
// so that one program serves every system the tests run on.
//   exit N          ends with status N
//   sleep MS        waits
//   count FILE      reads standard input to its end, writes how many bytes to FILE
//   args FILE       writes every argument after it to FILE, one a line
//   say TEXT        TEXT on standard output, then "!" TEXT on standard error
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string act = argv[i];
    const std::string value = argv[i + 1];
    if (act == "exit") return std::atoi(value.c_str());
    if (act == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
    if (act == "count") {
      std::size_t n = 0;
      char buffer[4096];
      std::size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) n += got;
      std::ofstream(value) << n;
    }
    if (act == "args") {
      std::ofstream out(value, std::ios::binary);
      for (int j = i + 2; j < argc; ++j) out << argv[j] << '\n';
      return 0;
    }
    if (act == "say") {
      std::fputs(value.c_str(), stdout);
      std::fflush(stdout);
      std::fputs(("!" + value).c_str(), stderr);
    }
  }
  return 0;
}
