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

// The three queries a test may answer in the driver's place: recorded like every call, answered from the
// recorder when it has an answer, else as the other thunks do.
const GLubyte* answer_glGetString(GLenum name) {
  const GLubyte* canned = nullptr;
  if (GLCallRecorder::cannedString(name, &canned)) {
    GLCallRecorder::record("glGetString", argList(name));
    return canned;
  }
  return record_glGetString(name);
}

void answer_glGetIntegerv(GLenum pname, GLint* data) {
  int32_t canned = 0;
  if (GLCallRecorder::cannedInteger(pname, &canned)) {
    GLCallRecorder::record("glGetIntegerv", argList(pname, data));
    if (data) *data = canned;
    return;
  }
  record_glGetIntegerv(pname, data);
}

GLenum answer_glGetError() {
  uint32_t canned = 0;
  if (GLCallRecorder::cannedError(&canned)) {
    GLCallRecorder::record("glGetError", argList());
    return canned;
  }
  return record_glGetError();
}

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
  table.glGetString = answer_glGetString;
  table.glGetIntegerv = answer_glGetIntegerv;
  table.glGetError = answer_glGetError;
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
  recorder->calls_.push_back(GLCall{name, std::move(args), std::this_thread::get_id()});
}

void GLCallRecorder::answerString(uint32_t name, std::optional<std::string> text) {
  std::lock_guard<std::mutex> lock(mutex_);
  strings_[name] = std::move(text);
}

void GLCallRecorder::answerInteger(uint32_t pname, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  integers_[pname] = value;
}

void GLCallRecorder::failNextGetError(uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.push_back(error);
}

bool GLCallRecorder::cannedString(uint32_t name, const unsigned char** out) {
  GLCallRecorder* recorder = gRecorder;
  if (!recorder) return false;
  std::lock_guard<std::mutex> lock(recorder->mutex_);
  const auto it = recorder->strings_.find(name);
  if (it == recorder->strings_.end()) return false;
  // The text stays in the map (its storage does not move) until the recorder ends, as a driver's would.
  *out = it->second ? reinterpret_cast<const unsigned char*>(it->second->c_str()) : nullptr;
  return true;
}

bool GLCallRecorder::cannedInteger(uint32_t pname, int32_t* out) {
  GLCallRecorder* recorder = gRecorder;
  if (!recorder) return false;
  std::lock_guard<std::mutex> lock(recorder->mutex_);
  const auto it = recorder->integers_.find(pname);
  if (it == recorder->integers_.end()) return false;
  *out = it->second;
  return true;
}

bool GLCallRecorder::cannedError(uint32_t* out) {
  GLCallRecorder* recorder = gRecorder;
  if (!recorder) return false;
  std::lock_guard<std::mutex> lock(recorder->mutex_);
  if (recorder->errors_.empty()) return false;
  *out = recorder->errors_.front();
  recorder->errors_.pop_front();
  return true;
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
