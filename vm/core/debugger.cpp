// The debugger base: traces, the line event with its stepping, breakpoint and pause decisions, frame
// inspectors, and the per-pool source files built from the debug instructions of the method bodies.
#include "vm/core/debugger.h"

#include <new>

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/exec/opcode_table.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

std::string utf8(String* s) {
  if (!s) return {};
  StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// The parameter count of a running method, or -1 when its frame cannot be read.
int32_t frameParamCount(const CallStackNode* node) {
  if (!node || !node->info() || !node->frameValues()) return -1;
  MethodSignature* sig = node->info()->getMethodSignature();
  return sig ? sig->paramCount() : -1;
}

// The method's name with its declaring type's namespace shown whatever its kind (the console's form shows
// only package namespaces).
String* qualifiedMethodName(AvmCore* core, MethodInfo* m) {
  std::string name = utf8(m->getMethodName());
  Traits* t = m->declaringTraits();
  if (t && t->name()) {
    std::string shown, always;
    Multiname::printQualified(shown, t->ns(), t->name());
    Multiname::printTraitsForm(always, t->ns(), t->name(), false, false);
    if (shown != always && name.compare(0, shown.size(), shown) == 0)
      name = always + name.substr(shown.size());
  }
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
}

// The frame's registers as 64-bit words with their storage kinds (null for frames of atoms); false when the
// node has no method or value area, or a frame of native values comes without its kinds.
bool frameWords(const CallStackNode* node, uint64_t*& words, const uint8_t*& kinds) {
  words = static_cast<uint64_t*>(node->frameValues());
  kinds = static_cast<const uint8_t*>(node->frameTypes());
  if (!node->info() || !words) return false;
  return kinds || !(node->info()->flags() & MethodInfo::kNativeFrames);
}

// The first local register and the number of locals; false without a readable frame.
bool localRange(const CallStackNode* node, int32_t& first, int32_t& count) {
  int32_t params = frameParamCount(node);
  if (params < 0) return false;
  first = params + 1;
  int32_t locals = node->info()->getMethodSignature()->localCount();
  count = locals > first ? locals - first : 0;
  return true;
}

bool keepsArgumentsArray(const MethodInfo* m) {
  return m->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest);
}

// A u30 read that stops at end; false when the value runs past it.
bool readBoundedU30(const uint8_t*& p, const uint8_t* end, uint32_t& out) {
  out = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (p >= end) return false;
    uint8_t b = *p++;
    out |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return true;
}

}  // namespace

// ---- SourceFile and AbcInfo

bool SourceFile::testBit(const std::vector<uint64_t>& bits, int32_t line) {
  if (line < 0) return false;
  size_t word = size_t(line) / 64;
  return word < bits.size() && (bits[word] >> (line % 64) & 1);
}

void SourceFile::setBit(std::vector<uint64_t>& bits, int32_t line) {
  size_t word = size_t(line) / 64;
  size_t capacity = bits.size();
  while (capacity <= word) capacity *= 2;
  bits.resize(capacity);
  bits[word] |= uint64_t{1} << (line % 64);
}

void SourceFile::addLine(int32_t line, MethodInfo* method) {
  bool known = false;
  for (size_t i = functions_.size(); i-- > 0;)
    if (functions_[i] == method) {
      known = true;
      break;
    }
  if (!known) functions_.push_back(method);
  if (line >= 0) setBit(valid_, line);
}

bool SourceFile::setBreakpoint(int32_t line) {
  if (!isValidLine(line)) return false;
  setBit(breakpoints_, line);
  return true;
}

bool SourceFile::clearBreakpoint(int32_t line) {
  if (!hasBreakpoint(line)) return false;
  breakpoints_[size_t(line) / 64] &= ~(uint64_t{1} << (line % 64));
  return true;
}

SourceFile* AbcInfo::sourceFileByName(const std::string& name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : files_[size_t(it->second)].get();
}

SourceFile* AbcInfo::addSourceFile(const std::string& name) {
  files_.push_back(std::make_unique<SourceFile>(name));
  index_[name] = int32_t(files_.size() - 1);
  return files_.back().get();
}

// ---- DebugFrame

bool DebugFrame::sourceLocation(String*& file, int32_t& line) {
  file = node_->file();
  line = node_->line();
  return node_->info() && file && line > 0;
}

bool DebugFrame::thisValue(Atom& value) {
  value = kUndefinedAtom;
  if (!node_->info() || !node_->frameValues()) return false;
  value = static_cast<const Atom*>(node_->frameValues())[0];
  return true;
}

bool DebugFrame::arguments(std::vector<Atom>& values) {
  values.clear();
  uint64_t* words;
  const uint8_t* kinds;
  int32_t count = frameParamCount(node_);
  if (count < 0 || !frameWords(node_, words, kinds)) return false;
  values.resize(size_t(count));
  node_->info()->boxLocals(words, 1, kinds, values.data(), count);
  return true;
}

bool DebugFrame::locals(std::vector<Atom>& values) {
  values.clear();
  uint64_t* words;
  const uint8_t* kinds;
  int32_t first, count;
  if (!frameWords(node_, words, kinds) || !localRange(node_, first, count)) return false;
  values.resize(size_t(count));
  // The arguments object or rest array is an object atom in the frame: boxing gives it its tag.
  node_->info()->boxLocals(words, first, kinds, values.data(), count);
  return true;
}

bool DebugFrame::setArgument(int32_t position, Atom value) {
  uint64_t* words;
  const uint8_t* kinds;
  int32_t count = frameParamCount(node_);
  if (count < 0 || !frameWords(node_, words, kinds) || position < 0 || position >= count) return false;
  node_->info()->unboxOneLocal(value, words, position + 1, kinds);
  return true;
}

bool DebugFrame::setLocal(int32_t position, Atom value) {
  uint64_t* words;
  const uint8_t* kinds;
  int32_t first, count;
  if (!frameWords(node_, words, kinds) || !localRange(node_, first, count)) return false;
  if (position < 0 || position >= count) return false;
  if (position == 0 && keepsArgumentsArray(node_->info())) return false;
  node_->info()->unboxOneLocal(value, words, first + position, kinds);
  return true;
}

bool DebugFrame::registerName(int32_t position, String*& name) {
  name = nullptr;
  const MethodDebugRecord* record = node_->info() ? debugger_->debugRecord(node_->info()) : nullptr;
  if (!record || position < 0) return false;
  auto it = record->registerNames.find(uint32_t(position));
  if (it == record->registerNames.end()) return false;
  name = node_->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(it->second.data()),
                                      int32_t(it->second.size()));
  return true;
}

bool DebugFrame::methodName(String*& name) {
  name = nullptr;
  if (!node_->info()) return false;
  name = node_->core()->methodNameString(node_->info());
  return true;
}

// ---- Debugger

Debugger::Debugger(AvmCore* core, int32_t consoleTraceLevel)
    : consoleLevel_(consoleTraceLevel),
      listenerRoot_(core->gc(), &listener_, sizeof listener_),
      startTime_(currentTimeMillis()),
      core_(core),
      poolsRoot_(core->gc(), nullptr, 0) {}

Debugger::~Debugger() {
  // Releasing the listener may run script finalisation: no trace may start meanwhile.
  busy_ = true;
  setListener(nullptr);
}

void Debugger::setListener(ScriptObject* function) {
  if (function) function->incrementRef();
  ScriptObject* old = listener_;
  listener_ = function;
  if (old) old->decrementRef();
}

void Debugger::setTraceLevel(int32_t level, int32_t target) {
  if (target < 2)
    consoleLevel_ = level;
  else
    listenerLevel_ = level;
}

int32_t Debugger::traceLevel(int32_t target) const {
  return target < 2 ? consoleLevel_ : listenerLevel_;
}

void Debugger::setTraceListener(Toplevel* toplevel, Atom function) {
  if (isNullOrUndefined(function)) {
    setListener(nullptr);
    return;
  }
  auto* object = isObject(function) ? reinterpret_cast<ScriptObject*>(atomPointer(function)) : nullptr;
  if (!object || !isFunctionObject(core_, object)) toplevel->throwArgumentErrorName(1508, "Function");
  setListener(object);
}

Atom Debugger::traceListener() const {
  return listener_ ? listener_->toAtom() : kNullObjectAtom;
}

void Debugger::callListener(int32_t line) {
  CallStackNode* node = core_->callStack;
  if (!node || !node->env() || !listener_) return;
  MethodInfo* method = node->info();
  std::string arguments;
  if (line == 0 && (listenerLevel_ == 2 || listenerLevel_ == 4)) argumentsText(arguments);
  Atom argv[5] = {
      listener_->toAtom(),
      (node->file() ? node->file() : core_->emptyString())->toAtom(),
      intToAtom(line),
      (method ? qualifiedMethodName(core_, method) : core_->emptyString())->toAtom(),
      core_->newStringUTF8(reinterpret_cast<const uint8_t*>(arguments.data()), int32_t(arguments.size()))
          ->toAtom(),
  };
  ExceptionFrame frame(core_);
  try {
    listener_->call(4, argv);
  } catch (const ScriptThrow&) {
    // What the listener throws is dropped; tracing goes on.
    frame.beginCatch();
  }
}

uint32_t Debugger::elapsed() const {
  return uint32_t(currentTimeMillis() - startTime_);
}

void Debugger::debugFile(String* name) {
  if (CallStackNode* node = core_->callStack) node->setFile(name);
}

void Debugger::debugMethod(MethodEnv* env) {
  CallStackNode* node = core_->callStack;
  MethodInfo* method = node && node->env() == env ? node->info() : nullptr;
  traceMethod(method, 0);
  if (method && method->isNative() && !(method->extraFlags() & MethodInfo::kCompiledWritten)) return;
  methodEntered(env);
}

void Debugger::traceMethod(MethodInfo* method, int32_t flags) {
  if (busy_) return;
  busy_ = true;
  if (method && listener_ && listenerLevel_ > 0) callListener(0);
  if (method && consoleLevel_ > 0) {
    std::string line = std::to_string(elapsed());
    line += " AVMINF: MTHD ";
    std::string name = utf8(core_->methodNameString(method));
    line += name.empty() ? "<unknown>" : name;
    line += " (";
    if (!(flags & 1) && core_->callStack && (consoleLevel_ == 2 || consoleLevel_ == 4)) argumentsText(line);
    line += ")\n";
    consoleWrite(line.c_str());
  }
  busy_ = false;
}

void Debugger::traceLine(int32_t line) {
  if (busy_) return;
  busy_ = true;
  if (listener_ && listenerLevel_ > 2) callListener(line);
  if (consoleLevel_ > 2) {
    std::string text = std::to_string(elapsed());
    text += " AVMINF: LINE    ";
    text += std::to_string(line);
    CallStackNode* node = core_->callStack;
    if (node && node->file()) {
      text += "\t\t ";
      text += utf8(node->file());
      text += "\n";
    } else {
      text += "\t\t ??? \n";
    }
    consoleWrite(text.c_str());
  }
  busy_ = false;
}

void Debugger::argumentsText(std::string& out) {
  DebugFrame* frame = frameAt(0);
  std::vector<Atom> values;
  if (!frame || !frame->arguments(values)) return;
  for (size_t i = 0; i < values.size(); i++) {
    if (i) out += ",";
    out += utf8(core_->atomToString(values[i]));
  }
}

void Debugger::argumentsText(PrintWriter& out) {
  std::string text;
  argumentsText(text);
  out.write(text.c_str(), text.size());
}

void Debugger::methodReturned() {
  CallStackNode* caller = core_->callStack;
  if (!caller || caller->line() <= 0) return;
  const int32_t line = caller->line();
  caller->setLine(-1);
  debugLine(line);
}

void Debugger::debugLine(int32_t line) {
  CallStackNode* node = core_->callStack;
  if (!node) return;
  const int32_t old = node->line();
  node->setLine(line);
  if (old == line && old != -1) return;
  const bool replay = old == -1;
  if (!replay) traceLine(line);
  if (!shouldStop(node, line, replay)) return;

  // The front end runs with stepping off; the request that was saved before it is put back afterwards.
  const StepRequest outer = saved_;
  saved_ = request_;
  request_ = StepRequest{};
  enterDebugger();
  saved_ = outer;
}

bool Debugger::shouldStop(CallStackNode* node, int32_t line, bool replay) {
  if (request_.stepping) {
    if (request_.startDepth != -1 && node->depth() < request_.startDepth) return true;
    if (replay) return false;
    if (request_.overDepth == -1 || node->depth() <= request_.overDepth) return true;
  } else if (replay) {
    return false;
  }
  if (breakpointAt(node, line)) return true;
  return pauseRequested() || watchTriggered();
}

bool Debugger::breakpointAt(CallStackNode* node, int32_t line) {
  MethodInfo* method = node->info();
  if (!method || !node->file()) return false;
  // Only methods of a processed pool have a source file to look in.
  const MethodDebugRecord* record = debugRecord(method);
  if (!record || !record->abc) return false;
  if (!(method->flags() & MethodInfo::kHasBody) && !(method->extraFlags() & MethodInfo::kCompiledWritten))
    return false;
  SourceFile* file = record->abc->sourceFileByName(utf8(node->file()));
  return file && file->hasBreakpoint(line);
}

DebugFrame* Debugger::frameAt(int32_t depth) {
  if (depth < 0) return nullptr;
  CallStackNode* node = core_->callStack;
  for (int32_t i = 0; node && i < depth; i++) node = node->next();
  if (!node) return nullptr;
  void* mem = core_->gc()->alloc(sizeof(DebugFrame), QZgc::kZero | QZgc::kContainsPointers);
  return new (mem) DebugFrame(node, this, depth);
}

int32_t Debugger::frameCount() const {
  int32_t count = 0;
  for (CallStackNode* node = core_->callStack; node && count < kMaxFrameCount; node = node->next()) count++;
  return count;
}

void Debugger::stepInto() {
  CallStackNode* node = core_->callStack;
  request_ = StepRequest{true, -1, node ? node->depth() : 0};
}

void Debugger::stepOver() {
  CallStackNode* node = core_->callStack;
  int32_t depth = node ? node->depth() : 0;
  request_ = StepRequest{true, depth, depth};
}

void Debugger::stepOut() {
  CallStackNode* node = core_->callStack;
  int32_t depth = node ? node->depth() : 0;
  request_ = StepRequest{true, depth - 1, depth};
}

void Debugger::resumeSavedStep() {
  request_ = saved_;
}

// ---- pools

AbcInfo* Debugger::abcFor(const PoolObject* pool) const {
  auto it = poolIndex_.find(pool);
  return it == poolIndex_.end() ? nullptr : abcs_[size_t(it->second)].get();
}

const MethodDebugRecord* Debugger::debugRecord(const MethodInfo* method) const {
  auto it = methods_.find(method);
  return it == methods_.end() ? nullptr : &it->second;
}

void Debugger::setRootLocals(const MethodInfo* method, int32_t firstLocal, int32_t localCount) {
  MethodDebugRecord& record = methods_[method];
  record.firstLocal = firstLocal;
  record.localCount = localCount;
}

void Debugger::walkRoots(const CallStackNode* node, void (*visit)(void*, Atom), void* context) const {
  const MethodDebugRecord* record = node->info() ? debugRecord(node->info()) : nullptr;
  if (record && record->firstLocal >= 0)
    node->visitRoots(visit, context, record->firstLocal, record->localCount);
  else
    node->visitRoots(visit, context, -1, 0);
}

void Debugger::processPool(PoolObject* pool) {
  if (!pool || poolIndex_.count(pool)) return;
  auto info = std::make_unique<AbcInfo>(int32_t(pool->blockLength()));
  for (uint32_t i = 0; i < pool->methodCount(); i++) {
    MethodInfo* m = pool->getMethod(i);
    if (m && (m->flags() & MethodInfo::kHasBody) && m->body() != MethodInfo::kNoPosition)
      scanBody(pool, m, info.get());
  }
  registerPool(pool, std::move(info));
}

void Debugger::registerPool(PoolObject* pool, std::unique_ptr<AbcInfo> info) {
  poolIndex_[pool] = int32_t(abcs_.size());
  abcs_.push_back(std::move(info));
  pools_.push_back(pool);
  poolsRoot_.set(pools_.data(), pools_.size() * sizeof(PoolObject*));
}

void Debugger::attachDebugTable(PoolObject* pool, const DebugTableEntry* table, uint64_t count) {
  if (!pool || !table || poolIndex_.count(pool)) return;
  auto info = std::make_unique<AbcInfo>(int32_t(pool->blockLength()));
  // String index 0 names nothing; an index past the pool's strings is treated the same way.
  auto poolString = [&](uint32_t index) -> std::string {
    return index != 0 && index < pool->stringCount() ? utf8(pool->getString(index)) : std::string();
  };
  for (uint64_t i = 0; i < count && i < pool->methodCount(); i++) {
    MethodInfo* method = pool->getMethod(uint32_t(i));
    if (!method) continue;
    const DebugTableEntry& entry = table[i];
    MethodDebugRecord& record = methods_[method];
    record.abc = info.get();
    record.registerCount = entry.localCount;
    record.scopeCount = entry.scopeCount;
    record.codeLength = -1;
    SourceFile* file = nullptr;
    std::string fileName = poolString(entry.sourceFile);
    if (!fileName.empty()) {
      file = info->sourceFileByName(fileName);
      if (!file) file = info->addSourceFile(fileName);
    }
    if (entry.registerNames)
      for (int32_t r = 0; r < entry.localCount; r++) {
        std::string name = poolString(entry.registerNames[r]);
        if (!name.empty()) record.registerNames[uint32_t(r)] = std::move(name);
      }
    if (file && entry.lines)
      for (int32_t k = 0; k < entry.lineCount; k++) {
        const auto line = int32_t(entry.lines[k]);
        file->addLine(line, method);
        record.lineOffsets.emplace_back(line, 0u);
        if (record.firstLine == 0 || line < record.firstLine) record.firstLine = line;
        if (line > record.lastLine) record.lastLine = line;
      }
  }
  registerPool(pool, std::move(info));
}

void Debugger::scanBody(PoolObject* pool, MethodInfo* method, AbcInfo* info) {
  MethodDebugRecord& record = methods_[method];
  record.abc = info;
  const uint8_t* const block = pool->blockStart();
  const uint8_t* const blockEnd = block + pool->blockLength();
  if (method->body() >= pool->blockLength()) return;
  const uint8_t* p = block + method->body();
  uint32_t field = 0;
  for (int i = 0; i < 4; i++)
    if (!readBoundedU30(p, blockEnd, field)) return;
  uint32_t codeLength = 0;
  if (!readBoundedU30(p, blockEnd, codeLength) || codeLength == 0) return;
  if (codeLength > uint32_t(blockEnd - p)) return;
  const uint8_t* const code = p;
  const uint8_t* const end = code + codeLength;
  SourceFile* file = nullptr;
  for (const uint8_t* pc = code; pc < end;) {
    const uint8_t op = *pc;
    if (op != OP_lookupswitch && !isValidOpcode(op)) return;
    DecodedInstruction ins;
    if (!decodeInstruction(pc, end, ins) || !ins.next || ins.next <= pc || ins.next > end) return;
    if (op == OP_debug) {
      // A local's name: its string index, then the register byte.
      if (ins.byteOperand == 1 && ins.operand1 < pool->stringCount())
        record.registerNames[ins.debugRegister] = utf8(pool->getString(ins.operand1));
    } else if (op == OP_debugline) {
      if (file) {
        const auto line = int32_t(ins.operand1);
        file->addLine(line, method);
        record.lineOffsets.emplace_back(line, uint32_t(pc - block));
        if (record.firstLine == 0 || line < record.firstLine) record.firstLine = line;
        if (line > record.lastLine) record.lastLine = line;
      }
    } else if (op == OP_debugfile) {
      if (ins.operand1 < pool->stringCount()) {
        std::string name = utf8(pool->getString(ins.operand1));
        file = info->sourceFileByName(name);
        if (!file) file = info->addSourceFile(name);
      }
    }
    pc = ins.next;
  }
}

}  // namespace korvex
