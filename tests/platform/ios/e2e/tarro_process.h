// The main program as a subprocess: each end-to-end case runs `tarro` with its own words and environment in
// a scratch folder of its own (the runtime, the page heap and the globals are process-wide, so no two runs
// share a process), and reads back its exit, its output and the files it wrote.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarro::e2e {

namespace fs = std::filesystem;

struct TarroRun {
  bool exited = false;  // false: killed by a signal (or by the time limit)
  int exitCode = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What a run is sent while it runs: `signal` once a line holding `line` is in the file `trace`, after
// `first` (when given) ran.
struct SignalWhen {
  int signal = 0;
  fs::path trace;
  std::string line;
  std::function<void()> first;
};

// A run that goes on while the test talks to it: started by `startTarro`, waited for by `waitForTarro`.
struct RunningTarro {
  pid_t pid = -1;
  fs::path dir;
};

// Starts the program (the test's TARRO_EXE unless another is given) with `args` in `dir` (its output files
// go there too), `env` added to this process's environment (an empty value removes the variable).
inline RunningTarro startTarro(const fs::path& dir, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env = {},
                               const std::string& program = TARRO_EXE) {
  const fs::path outPath = dir / "tarro.out", errPath = dir / "tarro.err";
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    FILE* out = std::freopen(outPath.c_str(), "w", stdout);
    FILE* err = std::freopen(errPath.c_str(), "w", stderr);
    if (!out || !err) _exit(127);
    for (const auto& [name, value] : env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return {child, dir};
}

// Waits for the run to end; one longer than `timeoutSeconds` is killed. `when` is sent on its way.
inline TarroRun waitForTarro(const RunningTarro& started, int timeoutSeconds = 240,
                             const SignalWhen& when = {}) {
  TarroRun run;
  const pid_t child = started.pid;
  if (child < 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool signalled = when.signal == 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (!signalled && readFile(when.trace).find(when.line) != std::string::npos) {
      if (when.first) when.first();
      kill(child, when.signal);
      signalled = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "tarro did not end within " << timeoutSeconds << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.out = readFile(started.dir / "tarro.out");
  run.err = readFile(started.dir / "tarro.err");
  return run;
}

// Runs the program to its end (see startTarro and waitForTarro).
inline TarroRun runTarro(const fs::path& dir, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {}, int timeoutSeconds = 240,
                         const SignalWhen& when = {}, const std::string& program = TARRO_EXE) {
  return waitForTarro(startTarro(dir, args, env, program), timeoutSeconds, when);
}

// Every entry of `wanted` is a part of some line, each in a later line than the one before.
inline ::testing::AssertionResult linesInOrder(const std::vector<std::string>& got,
                                               const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < got.size() && got[at].find(w) == std::string::npos) at++;
    if (at == got.size()) {
      std::string all;
      for (const std::string& g : got) all += "\n  " + g;
      return ::testing::AssertionFailure()
             << "no line with \"" << w << "\" after the ones before it in:" << all;
    }
    at++;
  }
  return ::testing::AssertionSuccess();
}

// The test's own scratch folder, emptied first and removed afterwards unless the test failed.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir = fs::temp_directory_path() / ("tarro_e2e_" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  // The program on `args` with the sandbox homes kept in the scratch folder.
  TarroRun run(std::vector<std::string> args, const std::map<std::string, std::string>& env = {},
               const SignalWhen& when = {}) {
    args.insert(args.begin(), {"--data-dir", (dir / "data").string()});
    return runTarro(dir, args, env, 240, when, program);
  }

  fs::path dir;
  std::string program = TARRO_EXE;  // a test of a probe program names it instead
};

}  // namespace tarro::e2e
