// A test hook over the GL function table: while a `GLCallRecorder` lives, every call through `gl()` is
// recorded (name and arguments, in order) and then forwarded to the real entry point, so a test can assert
// what a piece of GL code asked for (for example that an upload covers only the changed rows) while the GL
// still runs. One recorder at a time; calls from other threads are recorded too, with their thread.
//
// A test can also make the GL answer what a driver would that the machine does not have: a string of
// `glGetString` (or null), an integer of `glGetIntegerv`, and an error that the next `glGetError` answers.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace host::gfx {

// One argument as passed: integers and enums widened to int64_t, floats to double, pointers as they were.
using GLCallArg = std::variant<int64_t, double, const void*>;

struct GLCall {
  std::string name;  // the GL name, e.g. "glTexSubImage2D"
  std::vector<GLCallArg> args;
  std::thread::id thread;  // the thread that made the call

  int64_t intArg(size_t i) const;          // 0 when the argument is not an integer
  double floatArg(size_t i) const;         // 0 when the argument is not a float
  const void* pointerArg(size_t i) const;  // null when the argument is not a pointer
};

class GLCallRecorder {
 public:
  // `forward` false records without calling the GL (results are zero); for tests that run without a context.
  explicit GLCallRecorder(bool forward = true);
  ~GLCallRecorder();
  GLCallRecorder(const GLCallRecorder&) = delete;
  GLCallRecorder& operator=(const GLCallRecorder&) = delete;

  // `glGetString(name)` answers `text` (a null `text`: null) instead of asking the GL.
  void answerString(uint32_t name, std::optional<std::string> text);
  // `glGetIntegerv(pname, ...)` writes `value` (one integer) instead of asking the GL.
  void answerInteger(uint32_t pname, int32_t value);
  // The next `glGetError` answers `error` (queued in order) before the GL's own errors are read.
  void failNextGetError(uint32_t error);

  std::vector<GLCall> calls() const;
  std::vector<GLCall> callsNamed(const std::string& name) const;
  void clear();

  // Internal: the thunks report here.
  static void record(const char* name, std::vector<GLCallArg> args);
  // Internal: the canned answers (false: none, ask the GL).
  static bool cannedString(uint32_t name, const unsigned char** out);
  static bool cannedInteger(uint32_t pname, int32_t* out);
  static bool cannedError(uint32_t* out);

 private:
  mutable std::mutex mutex_;
  std::vector<GLCall> calls_;
  std::map<uint32_t, std::optional<std::string>> strings_;
  std::map<uint32_t, int32_t> integers_;
  std::deque<uint32_t> errors_;
};

}  // namespace host::gfx
