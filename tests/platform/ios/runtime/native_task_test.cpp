// Native process tasks: a launch without a matching handler fails with "No task handler"; a handler sees
// the working directory, the task's descriptors and an argument vector led by the launch path, and its
// answer is the task's termination status; the exit responder wakes only its own process, under the
// process's monitor lock.
#include "platform/ios/runtime/native_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace ios {
namespace {

struct Seen {
  std::mutex mutex;
  std::string directory;
  std::vector<std::string> argv;
  int32_t argc = -1;
  int input = -2;
  int output = -2;
  int error = -2;
};

Seen& seen() {
  static Seen s;
  return s;
}

bool matchesTool(const char* path) {
  return std::string(path) == "/bin/tool";
}
bool matchesNothing(const char*) {
  return false;
}

// Records its call, writes "out" to its output and answers 40 plus its argument count.
int32_t runTool(const char* directory, int input, int output, int error, int32_t argc,
                const char* const* argv) {
  std::lock_guard<std::mutex> hold(seen().mutex);
  seen().directory = directory;
  seen().argc = argc;
  seen().argv.assign(argv, argv + argc);
  seen().input = input;
  seen().output = output;
  seen().error = error;
  if (output >= 0 && write(output, "out", 3) != 3) return -1;
  return 40 + argc;
}

// The task's exit status once its handler returned (through the exit notification).
int32_t exitStatusOf(CTTask& task) {
  std::promise<void> exited;
  task.setExitObserver([](CTTask*, void* context) { static_cast<std::promise<void>*>(context)->set_value(); },
                       &exited);
  std::string error;
  EXPECT_TRUE(task.launch(&error)) << error;
  exited.get_future().wait();
  EXPECT_TRUE(task.hasExited());
  return task.terminationStatus();
}

class NativeTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    addNativeTaskHandler(&nothing);
    addNativeTaskHandler(&tool);
  }
  void TearDown() override {
    removeNativeTaskHandler(&nothing);
    removeNativeTaskHandler(&tool);
  }
  NativeTaskHandler nothing{matchesNothing, runTool};
  NativeTaskHandler tool{matchesTool, runTool};
};

TEST(NativeTaskLaunch, WithoutAMatchingHandlerALaunchFails) {
  NativeTaskHandler nothing{matchesNothing, runTool};
  for (bool withHandler : {false, true}) {
    if (withHandler) addNativeTaskHandler(&nothing);
    CTTask task;
    task.launchPath = "/bin/tool";
    std::string error;
    EXPECT_FALSE(task.launch(&error)) << withHandler;
    EXPECT_EQ(error, "No task handler");
    EXPECT_FALSE(task.isRunning());
    EXPECT_EQ(task.terminationStatus(), 0);
  }
  removeNativeTaskHandler(&nothing);
}

TEST_F(NativeTaskTest, TheHandlerGetsTheLaunchPathFirstAndAnswersTheStatus) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> argv;
  } cases[] = {
      {{}, {"/bin/tool"}},
      {{"-v", "level 2"}, {"/bin/tool", "-v", "level 2"}},
  };
  for (const Case& c : cases) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    CTTask task;
    task.launchPath = "/bin/tool";
    task.arguments = c.arguments;
    task.currentDirectoryPath = "/work/dir";
    task.standardInput = 7;
    task.standardOutput = pipeEnds[1];
    task.standardError = 9;
    EXPECT_EQ(exitStatusOf(task), 40 + int32_t(c.argv.size()));
    std::lock_guard<std::mutex> hold(seen().mutex);
    EXPECT_EQ(seen().argc, int32_t(c.argv.size()));
    EXPECT_EQ(seen().argv, c.argv);
    EXPECT_EQ(seen().directory, "/work/dir");
    EXPECT_EQ(seen().input, 7);
    EXPECT_EQ(seen().error, 9);
    char out[4] = {};
    EXPECT_EQ(read(pipeEnds[0], out, 3), 3);
    EXPECT_STREQ(out, "out");
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    std::string error;
    EXPECT_FALSE(task.launch(&error)) << "a task runs once";
  }
}

// A process whose monitor records whether it was held while the wake descriptor was used.
class FakeProcess : public NativeProcessWakeState {
 public:
  CTTask* task() override { return own; }
  void lockMonitor() override { locked = true; }
  void unlockMonitor() override { locked = false; }
  int wakeDescriptor() override {
    usedLocked = locked;
    return descriptor;
  }
  CTTask* own = nullptr;
  int descriptor = -1;
  bool locked = false;
  bool usedLocked = false;
};

TEST_F(NativeTaskTest, TheExitResponderWakesItsOwnProcessUnderItsMonitor) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  CTTask mine;
  CTTask other;
  FakeProcess process;
  process.own = &mine;
  process.descriptor = wake[1];
  ProcessExitResponder responder(&process);
  responder.exited(&other);
  responder.exited(nullptr);
  responder.exited(&mine);
  EXPECT_TRUE(process.usedLocked) << "the descriptor is used under the monitor";
  EXPECT_FALSE(process.locked) << "and the monitor is given back";
  close(wake[1]);
  std::string written;
  char c;
  while (read(wake[0], &c, 1) == 1) written += c;
  EXPECT_EQ(written, "x") << "one wake-up, for its own task only";
  close(wake[0]);
  process.descriptor = -1;
  responder.exited(&mine);  // without a descriptor nothing is written, and nothing fails
}

}  // namespace
}  // namespace ios
