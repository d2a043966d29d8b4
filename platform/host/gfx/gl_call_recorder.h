// A test hook over the GL function table: while a `GLCallRecorder` lives, every call through `gl()` is
// recorded (name and arguments, in order) and then forwarded to the real entry point, so a test can assert
// what a piece of GL code asked for (for example that an upload covers only the changed rows) while the GL
// still runs. One recorder at a time; it is meant for tests on one thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace host::gfx {

// One argument as passed: integers and enums widened to int64_t, floats to double, pointers as they were.
using GLCallArg = std::variant<int64_t, double, const void*>;

struct GLCall {
  std::string name;  // the GL name, e.g. "glTexSubImage2D"
  std::vector<GLCallArg> args;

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

  std::vector<GLCall> calls() const;
  std::vector<GLCall> callsNamed(const std::string& name) const;
  void clear();

  // Internal: the thunks report here.
  static void record(const char* name, std::vector<GLCallArg> args);

 private:
  mutable std::mutex mutex_;
  std::vector<GLCall> calls_;
};

}  // namespace host::gfx
