// CTTask: a native process run as a task of this process. A platform without child processes does a
// process's work on a thread of its own, through the first native task handler whose `matches` accepts the
// launch path; the handler gets the working directory, the three standard descriptors and the argument
// vector (entry 0 the launch path) and answers the exit code. Nothing in this system registers a handler,
// so every launch fails with "No task handler", which the native-process code turns into its script
// error. The exit responder wakes the native process that owns a task once the task has exited.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/threads/safe_thread.h"

namespace ios {

struct NativeTaskHandler {
  bool (*matches)(const char* launchPath);
  int32_t (*run)(const char* workingDirectory, int input, int output, int error, int32_t argc,
                 const char* const* argv);
  NativeTaskHandler* next = nullptr;  // the list's link, kept by the list
};

// The process-wide handler list, searched in the order handlers were added. The handler must outlive its
// registration; removal is for tests.
void addNativeTaskHandler(NativeTaskHandler* handler);
void removeNativeTaskHandler(NativeTaskHandler* handler);

class CTTask {
 public:
  static constexpr const char* kNoTaskHandler = "No task handler";

  CTTask() = default;
  // Waits for the handler to return: a task's thread uses the task to the end.
  ~CTTask();
  CTTask(const CTTask&) = delete;
  CTTask& operator=(const CTTask&) = delete;

  std::string launchPath;
  std::vector<std::string> arguments;
  std::string currentDirectoryPath;
  // The task's ends of its standard pipes (-1 for none): it reads the first and writes the others.
  int standardInput = -1;
  int standardOutput = -1;
  int standardError = -1;

  // Starts the first matching handler on the task's thread. False with `error` set to kNoTaskHandler when
  // no handler matches, or to "Task not started" when the thread cannot start or the task ran already.
  bool launch(std::string* error);
  // Both ask the task's thread to stop; the handler itself decides whether it listens.
  void interrupt() { thread_.stop(0); }
  void terminate() { thread_.stop(0); }
  bool isRunning() const { return thread_.isRunning() && !exited_.load(); }
  bool hasExited() const { return exited_.load(); }
  // The handler's exit code (0 before it returned).
  int32_t terminationStatus() const { return exitCode_.load(); }
  // Called on the task's thread once the handler returned (the exit notification).
  void setExitObserver(void (*observer)(CTTask* task, void* context), void* context) {
    observer_ = observer;
    observerContext_ = context;
  }

 private:
  static void main(void* self);

  NativeTaskHandler* handler_ = nullptr;
  std::atomic<int32_t> exitCode_{0};
  std::atomic<bool> exited_{false};
  bool launched_ = false;
  void (*observer_)(CTTask*, void*) = nullptr;
  void* observerContext_ = nullptr;
  host::TSafeThread thread_;
};

// What the exit responder needs of a native process: its task, the lock of its wake state and the
// descriptor that wakes its monitoring thread (-1 when it has none).
class NativeProcessWakeState {
 public:
  virtual CTTask* task() = 0;
  virtual void lockMonitor() = 0;
  virtual void unlockMonitor() = 0;
  virtual int wakeDescriptor() = 0;

 protected:
  ~NativeProcessWakeState() = default;
};

class ProcessExitResponder {
 public:
  explicit ProcessExitResponder(NativeProcessWakeState* process) : process_(process) {}
  // A task's exit: when it is the process's own task, writes "x" to the wake descriptor under the monitor.
  void exited(CTTask* task);

 private:
  NativeProcessWakeState* process_;
};

}  // namespace ios
