// The hook and the metrics file, through the built program: what a hook
// is given and what it can do to a run, and the recipes of doc/recipes/
// against the real tools (an MQTT broker, a JSON Lines file).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <thread>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "driver/after_session.h"
#include "platform/memory_file.h"
#include "record/session_record.h"
#include "testsupport/banner.h"
#include "testsupport/board.h"
#include "testsupport/clock.h"
#include "testsupport/fixtures.h"
#include "testsupport/program.h"
#include "testsupport/stats_file.h"

namespace harvane {
namespace {

using namespace std::chrono_literals;
using testing::kBoardFile;
using testing::kSeparator;
using testing::records;
using testing::runProgram;
using testing::TempDir;

const std::string kRecipes = HARVANE_SOURCE_DIR "/doc/recipes/";

// A caller whose name and place are written to run something wherever they
// are pasted into a command line: quotes, a separator, a substitution, and
// a byte of code page 437 (an Ä).
const std::string kHostileName = ";rm -rf ~'\"\x8e";
const std::string kHostilePlace = "$(touch pwned)";
const std::string kLog = records({kSeparator, "12-22-26 (08:30) (1) " + kHostileName + " (28800) at: " + kHostilePlace,
                                  "12-22-26 (09:02) Off Normally", kSeparator});

// A board in a directory of its own, with one session in its log.
struct Board {
  TempDir dir;
  Board() {
    dir.write(kBoardFile, testing::boardFile("log"));
    dir.write("log1", kLog);
  }
  void toml(const std::string& text) const { dir.write("harvane.toml", text); }
  testing::ProgramResult run(const std::string& stdoutPath = "") const {
    testing::RunOptions guard;
    guard.stdoutPath = stdoutPath;
    const char* path = std::getenv("PATH");
    return runProgram(HARVANE_BINARY, dir.path(),
                      {"PCBDAT=" + kBoardFile, "PCBNODE=1", "TZ=UTC", std::string("PATH=") + (path ? path : "")}, guard);
  }
  std::string stats() const { return testing::readWholeFile(dir / "callerlog.dat"); }
};

// A TOML basic string.
std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// A hook is given far longer than it takes on a loaded machine, but for
// the runs that test its timeout, and less than the run's own guard.
const std::string kPatient = "timeout = 100\n";

[[maybe_unused]] std::string hookToml(const std::vector<std::string>& command, const std::string& more = kPatient) {
  std::string out = "[hook]\ncommand = [";
  for (std::size_t i = 0; i < command.size(); ++i) out += (i ? ", " : "") + quoted(command[i]);
  return out + "]\n" + more;
}

// The report that a run without harvane.toml prints, and the session it records.
struct Plain {
  std::string out;
  record::SessionRecord session;
};
const Plain& plainRun() {
  static const Plain plain = [] {
    Board b;
    auto r = b.run();
    EXPECT_EQ(r.status, 0) << r.err;
    return Plain{testing::afterBanner(r.out), testing::slotOf(b.stats(), 0)};
  }();
  return plain;
}

[[maybe_unused]] void expectRecordedAndReported(const Board& b, const testing::ProgramResult& r) {
  EXPECT_EQ(testing::afterBanner(r.out), plainRun().out) << "the report as without harvane.toml";
  ASSERT_FALSE(b.stats().empty());
  EXPECT_EQ(testing::slotOf(b.stats(), 0), plainRun().session);
}

// The sessions handed over are told in turn, within the one timeout, each
// marked delivered once it went through; the first that fails stops the
// rest, which wait in order for the node's next run.
TEST(Hook, EachSessionIsToldInTurnWithinOneTimeoutAndAFailureStopsTheRest) {
  const driver::HookSettings hook{{"tell", "board"}, 1};
  record::StatsBlock block;
  block.callersToday.calls = 2;
  std::vector<stats::RunSession> sessions;
  for (std::int32_t slot : {4, 5, 6}) {
    stats::RunSession s;
    s.slot = slot;
    s.session.record.node = 1;
    s.session.record.kind = 1;
    s.session.record.logStart = static_cast<std::uint32_t>(slot * 64);
    sessions.push_back(s);
  }
  std::vector<std::string> lines;
  std::vector<std::int32_t> delivered;
  auto errors = [&](const std::string& line) { lines.push_back(line); };
  auto markDelivered = [&](const stats::RunSession& s) {
    delivered.push_back(s.slot);
    return true;
  };
  std::vector<nlohmann::json> inputs;
  auto told = [&](const std::vector<std::string>& argv, std::string_view input,
                  std::chrono::steady_clock::time_point) {
    EXPECT_EQ(argv, (std::vector<std::string>{"tell", "board"}));
    EXPECT_EQ(input.back(), '\n');
    inputs.push_back(nlohmann::json::parse(input));
    return platform::ChildEnd{platform::ChildEnd::How::Exited, 0, {}};
  };
  EXPECT_TRUE(driver::runHook(hook, sessions, block, errors, markDelivered, told));
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0]["slot"], 4);
  EXPECT_EQ(inputs[0]["logStart"], 256);
  EXPECT_EQ(inputs[1]["slot"], 5);
  EXPECT_EQ(inputs[1]["callers"]["today"]["calls"], 2);
  EXPECT_EQ(delivered, (std::vector<std::int32_t>{4, 5, 6}));
  EXPECT_TRUE(lines.empty());

  // The first one takes all the time there is.
  delivered.clear();
  auto slow = [&](const std::vector<std::string>&, std::string_view, std::chrono::steady_clock::time_point deadline) {
    std::this_thread::sleep_until(deadline + 50ms);  // a coarse clock may wake early
    return platform::ChildEnd{platform::ChildEnd::How::TimedOut, 0, {}};
  };
  EXPECT_FALSE(driver::runHook(hook, sessions, block, errors, markDelivered, slow));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "harvane: hook tell for the session in slot 4 was still running after 1 s and was killed",
                       "harvane: hook tell was not run for the 2 sessions after slot 4: they wait for the node's next "
                       "run"}));
  EXPECT_TRUE(delivered.empty());

  // The first one goes through and spends the time; the rest are not run.
  lines.clear();
  int tried = 0;
  auto firstSlow = [&](const std::vector<std::string>&, std::string_view,
                       std::chrono::steady_clock::time_point deadline) {
    if (++tried == 1) std::this_thread::sleep_until(deadline + 50ms);
    return platform::ChildEnd{platform::ChildEnd::How::Exited, 0, {}};
  };
  EXPECT_FALSE(driver::runHook(hook, sessions, block, errors, markDelivered, firstSlow));
  EXPECT_EQ(tried, 1);
  EXPECT_EQ(delivered, std::vector<std::int32_t>{4});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "harvane: hook tell for the session in slot 5 and the one after it was not run: its 1 s were "
                       "spent"}));

  // Memory that runs out as one is started leaves it and the later ones
  // for the next run.
  lines.clear();
  delivered.clear();
  tried = 0;
  auto noMemory = [&](const std::vector<std::string>&, std::string_view, std::chrono::steady_clock::time_point) {
    if (++tried == 2) throw std::bad_alloc();
    return platform::ChildEnd{platform::ChildEnd::How::Exited, 0, {}};
  };
  EXPECT_FALSE(driver::runHook(hook, sessions, block, errors, markDelivered, noMemory));
  EXPECT_EQ(tried, 2);
  EXPECT_EQ(delivered, std::vector<std::int32_t>{4});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "harvane: hook tell for the session in slot 5 could not be run: out of memory",
                       "harvane: hook tell was not run for the session after slot 5: it waits for the node's next run"}));

  // A session that cannot be marked delivered stops the rest.
  lines.clear();
  inputs.clear();
  EXPECT_FALSE(driver::runHook(hook, sessions, block, errors, [](const stats::RunSession&) { return false; }, told));
  EXPECT_EQ(inputs.size(), 1u);

  inputs.clear();
  EXPECT_TRUE(driver::runHook(hook, {}, block, errors, markDelivered, told));
  EXPECT_TRUE(inputs.empty());
}

#ifndef _WIN32
TEST(Hook, ACallersNameReachesTheHookOnlyAsJsonText) {
  Board b;
  // The JSON Lines recipe, twice over: a second run of another session appends.
  b.toml(hookToml({kRecipes + "jsonl.sh", b.dir / "sessions.jsonl"}));
  auto r = b.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  expectRecordedAndReported(b, r);
  b.dir.write("log1", kLog + records({"12-22-26 (10:00) (1) BO BERG (9600) at: BERGEN", "12-22-26 (10:05) Off Normally",
                                      kSeparator}));
  auto second = b.run();
  EXPECT_EQ(second.status, 0) << second.err;
  // A test that runs across midnight has the first run's call in the
  // previous day.
  const bool sameDay = testing::bannerDayUtc(second.out) == testing::bannerDayUtc(r.out);

  EXPECT_FALSE(std::filesystem::exists(b.dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  std::ifstream lines(b.dir / "sessions.jsonl");
  std::vector<nlohmann::json> got;
  for (std::string line; std::getline(lines, line);) got.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["userName"], ";rm -rf ~'\"\xc3\x84");
  EXPECT_EQ(got[0]["location"], kHostilePlace);
  EXPECT_EQ(got[0]["slot"], 0);
  EXPECT_EQ(got[0]["kindName"], "caller");
  EXPECT_EQ(got[0]["callers"]["today"]["calls"], 1);
  EXPECT_EQ(got[0]["mail"]["today"]["calls"], 0);
  EXPECT_EQ(got[1]["userName"], "BO BERG");
  EXPECT_EQ(got[1]["slot"], 1);
  EXPECT_EQ(got[1]["callers"]["today"]["calls"], sameDay ? 2 : 1);
}

TEST(Hook, ItsOutputGoesToStandardErrorAndARepeatedRunTellsNothing) {
  Board b;
  b.toml(hookToml({"/bin/sh", "-c", "echo out; echo err >&2"}));
  auto r = b.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "out\nerr\n");
  expectRecordedAndReported(b, r);
  // The session is in callerlog.dat already, and the hook has it: the hook
  // is not run, and the sysop who reran the node is told why.
  auto again = b.run();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err,
            "harvane: session already recorded (slot 0)\n"
            "harvane: the hook was not run: it was handed the session in slot 0 when it was recorded\n");
}

// A hook that failed is handed the session again by the node's next run,
// before that run's own, and a repeated run hands over nothing taken.
TEST(Hook, TheNodesNextRunHandsOverTheSessionWhoseHookFailed) {
  Board b;
  const std::string jsonl = b.dir / "sessions.jsonl";
  const std::string down = b.dir / "down";
  // Fails while the file "down" is there, as a hook whose broker is away.
  b.toml(hookToml({"/bin/sh", "-c", "test ! -e \"$1\" && exec \"$2\" \"$3\"", "hook", down, kRecipes + "jsonl.sh",
                   jsonl}));
  b.dir.write("down", "");
  auto failed = b.run();
  EXPECT_EQ(failed.status, 4);
  EXPECT_EQ(failed.err, "harvane: hook /bin/sh for the session in slot 0 exited with status 1\n");
  expectRecordedAndReported(b, failed);
  std::filesystem::remove(down);
  b.dir.write("log1", kLog + records({"12-22-26 (10:00) (1) BO BERG (9600) at: BERGEN", "12-22-26 (10:05) Off Normally",
                                      kSeparator}));
  auto next = b.run();
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(b.run().err,
            "harvane: session already recorded (slot 1)\n"
            "harvane: the hook was not run: it was handed the session in slot 1 when it was recorded\n");
  std::ifstream lines(jsonl);
  std::vector<std::int64_t> slots;
  for (std::string line; std::getline(lines, line);) slots.push_back(nlohmann::json::parse(line)["slot"]);
  EXPECT_EQ(slots, (std::vector<std::int64_t>{0, 1}));
}

// The report is out before the hook starts, as a host that stops the run
// while a slow hook still works must find it, whole and in its place.
TEST(Hook, TheReportIsWrittenBeforeTheHookRuns) {
  Board b;
  b.dir.write("report.txt", "");
  const std::string report = b.dir / "report.txt";
  b.toml(hookToml({"/bin/sh", "-c", "cat \"$0\" >&2", report}));
  auto r = b.run(report);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string printed = testing::readWholeFile(report);
  EXPECT_EQ(testing::afterBanner(printed), plainRun().out);
  EXPECT_EQ(r.err, printed) << "what the hook found written";

  // A report that cannot be written is told as what failed it, however
  // much the hook's run did since.
  Board full;
  full.toml(hookToml({"/bin/sh", "-c", "exit 0"}));
  auto f = full.run("/dev/full");
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err, "harvane: can't write standard output: No space left on device\n");
}

// Each way a hook or the metrics file fails: the session is recorded and
// reported as without harvane.toml, the run ends with status 4 and says why.
TEST(Hook, AFailureIsNamedAndTheSessionStaysRecorded) {
  struct Case {
    const char* what;
    std::string toml;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a hook that fails", hookToml({"/bin/sh", "-c", "exit 3"}),
       "harvane: hook /bin/sh for the session in slot 0 exited with status 3\n"},
      {"a hook that is killed", hookToml({"/bin/sh", "-c", "kill -TERM $$"}),
       "harvane: hook /bin/sh for the session in slot 0 was killed by signal 15\n"},
      {"a hook that cannot start", hookToml({"/nonexistent/hook"}),
       "harvane: hook /nonexistent/hook for the session in slot 0 could not be started: No such file or directory\n"},
      {"a hook that outlives its timeout", hookToml({"/bin/sh", "-c", "sleep 60"}, "timeout = 1\n"),
       "harvane: hook /bin/sh for the session in slot 0 was still running after 1 s and was killed\n"},
      {"metrics in a directory that is not there", "[metrics]\nfile = \"gone/harvane.prom\"\n",
       "harvane: gone: open failed: no such directory (an output's directory is not made for it)\n"},
      {"a wrong value in harvane.toml", "[hook]\ncommand = \"/bin/true\"\n",
       "harvane.toml:2:11: 'command' in [hook] must be an array of strings (the program and its arguments), not a "
       "string\n"},
      {"metrics over a directory", "[metrics]\nfile = \"taken\"\n",
       "harvane: taken: rename failed: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    b.dir.makeDirectory("taken");
    b.toml(c.toml);
    auto r = b.run();
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, c.message);
    expectRecordedAndReported(b, r);
  }
}

// Under a limit on its user's processes no thread and no hook can start:
// every output is still made, whole, with no temporary file left, and the
// hook that could not start is named (status 4); the run never aborts.
TEST(Limits, AProcessLimitLeavesNoOutputUnmade) {
  Board b;
  std::filesystem::permissions(b.dir.path(), std::filesystem::perms::all);
  b.dir.write("last.tpl", "{{#lastCallers}}{{userName}};{{/lastCallers}}");
  // Each output, and what it shows of the session.
  const std::map<std::string, std::string> outputs = {
      {"a.ans", kHostileName + ";"}, {"b.ans", kHostileName + ";"}, {"c.ans", kHostileName + ";"},
      {"harvane.prom", "\nharvane_ring_sessions 1\n"}};
  std::string toml;
  for (const char* name : {"a", "b", "c"}) {
    toml += "[bulletin." + std::string(name) + "]\ntemplate = \"last.tpl\"\noutput = \"" + name + ".ans\"\n";
  }
  b.toml(toml + "[metrics]\nfile = \"harvane.prom\"\n" + hookToml({"/bin/true"}));
  testing::RunOptions limited;
  limited.processLimit = 1;
  limited.timeout = 60s;
  // LeakSanitizer, in a sanitizer build, needs a thread of its own.
  auto r = runProgram(HARVANE_BINARY, b.dir.path(),
                      {"PCBDAT=" + kBoardFile, "PCBNODE=1", "TZ=UTC", "ASAN_OPTIONS=detect_leaks=0"}, limited);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.err, "harvane: hook /bin/true for the session in slot 0 could not be started: " +
                       std::string(std::strerror(EAGAIN)) + "\n");
  expectRecordedAndReported(b, r);
  for (const auto& [output, shows] : outputs) {
    SCOPED_TRACE(output);
    EXPECT_NE(testing::readWholeFile(b.dir / output).find(shows), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(b.dir / (output + ".node1.tmp")));
  }
}

#ifndef _WIN32
// The outputs' temporary files are not all held open at once: a board with
// more outputs than its user may open files is made whole all the same.
TEST(Limits, AnOpenFileLimitLeavesNoOutputUnmade) {
  Board b;
  b.dir.write("last.tpl", "{{#lastCallers}}{{userName}};{{/lastCallers}}");
  constexpr int kOutputs = 200;
  std::string toml;
  for (int i = 0; i < kOutputs; ++i) {
    toml += "[bulletin.b" + std::to_string(i) + "]\ntemplate = \"last.tpl\"\noutput = \"b" + std::to_string(i) + ".ans\"\n";
  }
  b.toml(toml);
  testing::RunOptions limited;
  limited.openFileLimit = 64;
  auto r = runProgram(HARVANE_BINARY, b.dir.path(), {"PCBDAT=" + kBoardFile, "PCBNODE=1", "TZ=UTC"}, limited);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
  expectRecordedAndReported(b, r);
  for (int i = 0; i < kOutputs; ++i) {
    const std::string output = "b" + std::to_string(i) + ".ans";
    ASSERT_TRUE(std::filesystem::exists(b.dir / output)) << output;
    EXPECT_EQ(testing::readWholeFile(b.dir / output), kHostileName + ";");
  }
}
#endif

TEST(Metrics, TheFileIsOnePrometheusAcceptsAndTellsTheRun) {
  Board b;
  b.toml("[metrics]\nfile = \"harvane.prom\"\n");
  auto r = b.run();
  EXPECT_EQ(r.status, 0) << r.err;
  expectRecordedAndReported(b, r);
  const std::string text = testing::readWholeFile(b.dir / "harvane.prom");
  EXPECT_NE(text.find("\nharvane_daily_calls{kind=\"callers\",day=\"today\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nharvane_ring_sessions 1\n"), std::string::npos);
  std::tm end{};  // the session's end as logged: 12-22-26 09:02, UTC here
  end.tm_year = 126;
  end.tm_mon = 11;
  end.tm_mday = 22;
  end.tm_hour = 9;
  end.tm_min = 2;
  EXPECT_NE(text.find("\nharvane_node_last_session_end_timestamp_seconds{node=\"1\"} " +
                      std::to_string(testing::fromUtc(end)) + "\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(b.dir / "harvane.prom.node1.tmp"));

  if (std::system("promtool --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  const std::string check = "promtool check metrics < '" + (b.dir / "harvane.prom") + "' > '" +
                            (b.dir / "promtool.txt") + "' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << testing::readWholeFile(b.dir / "promtool.txt");
  EXPECT_EQ(testing::readWholeFile(b.dir / "promtool.txt"), "") << "no lint";
}

}  // namespace
}  // namespace harvane

extern char** environ;

namespace harvane {
namespace {

// A program of the test's own in the background, ended at the end.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::string& output) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ > 0 && !ended_) ::kill(pid_, SIGTERM);
    wait();
  }
  bool started() const { return pid_ > 0; }
  // Its exit status, once it has ended.
  int wait() {
    if (pid_ > 0 && !ended_) {
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

// A port that nothing listens on just now.
int freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// Whether `ready` comes true, looked at now and then, within a minute: far
// longer than a broker takes to start on a loaded machine.
bool waitFor(const std::function<bool()>& ready) {
  for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return ready();
}

TEST(Recipe, MqttPublishesTheSessionToTheBoardsTopic) {
  if (std::system("command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null && "
                  "command -v mosquitto_pub >/dev/null") != 0 &&
      !std::filesystem::exists("/usr/sbin/mosquitto")) {
    GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed (scripts/setup installs them)";
  }
  const std::string broker = std::filesystem::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto" : "mosquitto";
  Board b;
  const std::string port = std::to_string(freePort());
  const passwd* me = ::getpwuid(::geteuid());
  b.dir.write("mosquitto.conf", "listener " + port + " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                "log_dest file " + (b.dir / "broker.log") + "\nlog_type all\n" +
                                "user " + (me ? me->pw_name : "root") + "\n");
  Background server({broker, "-c", b.dir / "mosquitto.conf"}, b.dir / "broker.out");
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(waitFor([&] { return testing::readWholeFile(b.dir / "broker.log").find("Opening ipv4 listen socket") != std::string::npos; }))
      << testing::readWholeFile(b.dir / "broker.out") << testing::readWholeFile(b.dir / "broker.log");
  Background sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-t", "harvane/harvane-test/session", "-C", "1",
                  "-W", "110"},
                 b.dir / "message");
  ASSERT_TRUE(sub.started());
  // Published before the subscription is in place, the message would be lost.
  ASSERT_TRUE(waitFor([&] { return testing::readWholeFile(b.dir / "broker.log").find("harvane/harvane-test/session") != std::string::npos; }))
      << testing::readWholeFile(b.dir / "broker.log");

  b.toml(hookToml({kRecipes + "mqtt.sh", "harvane-test", "127.0.0.1", port}));
  auto r = b.run();
  EXPECT_EQ(r.status, 0) << r.err;
  expectRecordedAndReported(b, r);
  EXPECT_EQ(sub.wait(), 0) << "no message within 110 s";
  const auto message = nlohmann::json::parse(testing::readWholeFile(b.dir / "message"));
  EXPECT_EQ(message["userName"], ";rm -rf ~'\"\xc3\x84");
  EXPECT_EQ(message["location"], kHostilePlace);
  EXPECT_EQ(message["node"], 1);
  EXPECT_EQ(message["callers"]["today"]["calls"], 1);
  EXPECT_FALSE(std::filesystem::exists(b.dir / "pwned"));
}
#endif

}  // namespace
}  // namespace harvane
