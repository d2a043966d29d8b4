// The programs the tests start: the test servers written in Python (standard library only), which python3
// runs with their arguments, their standard output a pipe whose first line is the port they listen on
// (127.0.0.1), stopped with SIGTERM; and quiet children (a publisher, a reader) ended when they go.
// Header-only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace tarro::testing {

// A file of the source tree below tests/, found from the test's own source folder (TARRO_TEST_DATA, an
// absolute path under tests/), since __FILE__ may be relative to the build folder.
inline std::string testSourcePath(const std::string& relative) {
  std::string root = TARRO_TEST_DATA;
  const size_t tests =
      root.rfind("/tests/") != std::string::npos ? root.rfind("/tests/") : root.rfind("/tests");
  return root.substr(0, tests) + "/tests/" + relative;
}

// The argument vector of a spawn: the texts' buffers, then the null that ends it (the texts outlive it).
inline std::vector<char*> spawnArguments(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// A program of a test with its standard streams on /dev/null, ended (SIGTERM) and waited for when this goes.
class QuietChild {
 public:
  explicit QuietChild(std::vector<std::string> args) {
    std::vector<char*> argv = spawnArguments(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~QuietChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  QuietChild(const QuietChild&) = delete;
  QuietChild& operator=(const QuietChild&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The port the server printed, 0 when it did not start or print one; *pid is the process, -1 when none.
inline int startPythonServer(std::vector<std::string> args, pid_t* pid) {
  *pid = -1;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  args.insert(args.begin(), "python3");
  std::vector<char*> argv = spawnArguments(args);
  const int spawned = posix_spawnp(pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    *pid = -1;
    return 0;
  }
  FILE* in = fdopen(pipeFds[0], "r");
  char line[64] = {};
  const bool read = in && std::fgets(line, sizeof line, in) != nullptr;
  if (in) std::fclose(in);
  return read ? std::atoi(line) : 0;
}

inline void stopPythonServer(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  int status = 0;
  waitpid(*pid, &status, 0);
  *pid = -1;
}

}  // namespace tarro::testing
