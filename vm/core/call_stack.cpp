// Linking and unlinking of call-stack nodes (with the sampler's due check at each), the copy of the chain
// into a stack trace, and the trace's text.
#include "vm/core/call_stack.h"

#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {
void appendString(std::string& out, String* s) {
  if (!s) return;
  StringUtf8Buffer b(s);
  out.append(b.c_str(), static_cast<size_t>(b.length()));
}
void markIfCollected(QZgc::GC* gc, uintptr_t word) {
  if (word < 8) return;
  if (void* start = gc->findObjectStart(reinterpret_cast<void*>(word))) gc->markItem(start);
}
}  // namespace

CallStackNode::CallStackNode(AvmCore* core, MethodEnv* env, MethodInfo* info, void* frameValues,
                             void* frameTypes, uintptr_t extra0, uintptr_t extra1)
    : env_(env), info_(info), extra_{extra0, extra1}, frameValues_(frameValues), frameTypes_(frameTypes) {
  core->takeDueSample();
  link(core);
}

CallStackNode::CallStackNode(AvmCore* core, String* pseudoName) : pseudoName_(pseudoName) {
  if (!pseudoName) return;
  core->takeDueSample();
  link(core);
}

void CallStackNode::link(AvmCore* core) {
  core_ = core;
  next_ = core->callStack;
  depth_ = next_ ? next_->depth_ + 1 : 1;
  core->callStack = this;
}

CallStackNode::~CallStackNode() {
  if (!core_) return;
  core_->takeDueSample();
  // A catch may already have cut the chain back past this node; only an innermost node unlinks itself.
  if (core_->callStack == this) core_->callStack = next_;
  next_ = nullptr;
  core_ = nullptr;
}

StackTrace* StackTrace::allocate(QZgc::GC* gc, int32_t count) {
  void* mem = gc->allocExtra(sizeof(StackTrace), size_t(count) * sizeof(StackTraceElement),
                             QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) StackTrace(count);
}

StackTrace* StackTrace::create(QZgc::GC* gc, const CallStackNode* node) {
  StackTrace* t = allocate(gc, node->depth());
  StackTraceElement* e = t->elements();
  int32_t i = 0;
  for (const CallStackNode* n = node; n && i < t->count_; n = n->next(), i++) {
    if (n->nativeMarker()) {
      e[i].method = 1;
      e[i].name = n->nativeMarker();
    } else {
      e[i].method = reinterpret_cast<uintptr_t>(n->info());
      e[i].name = reinterpret_cast<uintptr_t>(n->pseudoName());
    }
    e[i].line = n->line();
    e[i].file = n->file();
  }
  t->count_ = i;
  return t;
}

StackTrace* StackTrace::createFromMethods(QZgc::GC* gc, MethodInfo* const* methods, int32_t count) {
  StackTrace* t = allocate(gc, count);
  for (int32_t i = 0; i < count; i++) t->elements()[i].method = reinterpret_cast<uintptr_t>(methods[i]);
  return t;
}

void StackTrace::appendPathForm(std::string& out, const char* name) {
  char sep = '/';
  for (const char* p = name; *p; p++)
    if (*p == '\\') sep = '\\';
  char prev = 0;
  for (const char* p = name; *p; p++) {
    char c = *p;
    if (c == ';') {
      if (prev == sep || prev == ';') {
        prev = ';';
        continue;
      }
      c = sep;
    }
    out += c;
    prev = *p == ';' ? ';' : c;
  }
}

String* StackTrace::format(AvmCore* core) {
  if (text_) return text_;
  std::string out;
  int32_t n = count_ < kMaxPrintedFrames ? count_ : kMaxPrintedFrames;
  for (int32_t i = 0; i < n; i++) {
    const StackTraceElement& e = elements()[i];
    if (e.method == 0 || e.method == 1) continue;
    if (i) out += '\n';
    out += "\tat ";
    appendString(out, core->methodNameString(reinterpret_cast<const MethodInfo*>(e.method)));
    if (e.file) {
      out += '[';
      StringUtf8Buffer file(e.file);
      appendPathForm(out, file.c_str());
      out += ':';
      out += std::to_string(e.line);
      out += ']';
    }
    if (String* debugText = core->methodDebugText(reinterpret_cast<const MethodInfo*>(e.method))) {
      out += " <";
      appendString(out, debugText);
      out += '>';
    }
  }
  text_ = core->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int32_t>(out.size()));
  return text_;
}

bool StackTrace::gcTrace(QZgc::GC* gc, size_t) {
  text_.trace(gc);
  for (int32_t i = 0; i < count_; i++) {
    const StackTraceElement& e = elements()[i];
    // Methods and names are marked only when they are this collector's objects (a marker word is not).
    if (e.method > 1) markIfCollected(gc, e.method);
    if (e.method != 1) markIfCollected(gc, e.name);
    gc->markItem(e.file);
  }
  return false;
}

void CallStackNode::visitRoots(void (*visit)(void*, Atom), void* context, int32_t firstLocal,
                               int32_t localCount) const {
  const auto* words = static_cast<const uint64_t*>(frameValues_);
  const auto* kinds = static_cast<const uint8_t*>(frameTypes_);
  // A frame of native values is readable only with its storage kinds.
  if (info_ && words && firstLocal >= 0 && (kinds || !(info_->flags() & MethodInfo::kNativeFrames)))
    for (int32_t i = firstLocal + localCount - 1; i >= firstLocal; i--)
      visit(context, info_->boxOneLocal(words, i, kinds));
  ScopeChain* scope = env_ ? env_->scope() : nullptr;
  if (!scope) return;
  for (int32_t i = scope->size() - 1; i >= 0; i--) {
    Atom a = scope->getScope(i);
    if (isObject(a) && atomPointer(a)) visit(context, a);
  }
}

}  // namespace korvex
