// The recorder's thunks: one per entry point, generated from the same list as the table. A thunk records its
// name and arguments, then calls the entry point the table held before the recorder was installed (when
// forwarding and when there is one), else answers zero.
#include "platform/host/gfx/gl_call_recorder.h"

#include <atomic>
#include <type_traits>

#include "platform/host/gfx/gl_table.h"

namespace host::gfx {

namespace {

std::atomic<GLCallRecorder*> gRecorder{nullptr};
GLFunctions gSaved;
bool gForward = true;

template <typename T>
GLCallArg toArg(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return GLCallArg(static_cast<const void*>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return GLCallArg(static_cast<double>(value));
  } else {
    return GLCallArg(static_cast<int64_t>(value));
  }
}

template <typename T>
T zeroOf() {
  if constexpr (!std::is_void_v<T>) return T{};
}

template <typename... A>
std::vector<GLCallArg> argList(A... values) {
  return {toArg(values)...};
}

#define TARRO_GL_THUNK(result, name, params, args)          \
  result record_##name params {                             \
    GLCallRecorder::record(#name, argList args);            \
    if (!gForward || !gSaved.name) return zeroOf<result>(); \
    return gSaved.name args;                                \
  }
TARRO_GL_FUNCTIONS(TARRO_GL_THUNK)
#undef TARRO_GL_THUNK

}  // namespace

int64_t GLCall::intArg(size_t i) const {
  if (i >= args.size()) return 0;
  const auto* v = std::get_if<int64_t>(&args[i]);
  return v ? *v : 0;
}

double GLCall::floatArg(size_t i) const {
  if (i >= args.size()) return 0;
  const auto* v = std::get_if<double>(&args[i]);
  return v ? *v : 0;
}

const void* GLCall::pointerArg(size_t i) const {
  if (i >= args.size()) return nullptr;
  const auto* v = std::get_if<const void*>(&args[i]);
  return v ? *v : nullptr;
}

GLCallRecorder::GLCallRecorder(bool forward) {
  GLFunctions& table = glTable();
  if (gRecorder.load()) return;  // one at a time: a second recorder records nothing
  gSaved = table;
  gForward = forward;
  gRecorder = this;
#define TARRO_GL_INSTALL(result, name, params, args) table.name = record_##name;
  TARRO_GL_FUNCTIONS(TARRO_GL_INSTALL)
#undef TARRO_GL_INSTALL
}

GLCallRecorder::~GLCallRecorder() {
  if (gRecorder != this) return;
  glTable() = gSaved;
  gRecorder = nullptr;
}

void GLCallRecorder::record(const char* name, std::vector<GLCallArg> args) {
  GLCallRecorder* recorder = gRecorder;
  if (!recorder) return;
  std::lock_guard<std::mutex> lock(recorder->mutex_);
  recorder->calls_.push_back(GLCall{name, std::move(args)});
}

std::vector<GLCall> GLCallRecorder::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<GLCall> GLCallRecorder::callsNamed(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<GLCall> out;
  for (const auto& call : calls_) {
    if (call.name == name) out.push_back(call);
  }
  return out;
}

void GLCallRecorder::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

}  // namespace host::gfx
