// The verifier: proves, before a bytecode method first runs, that its code keeps the operand and scope
// stacks within their declared bounds, that every branch lands on an instruction with a consistent frame,
// that every instruction finds operands of acceptable types and that every index it uses is valid. The
// interpreter trusts all of that and checks none of it again.
//
// It walks the code abstractly over BlockStates (a static type and a not-null bit per local register,
// scope entry and stack entry) in two passes: the type-check pass finds the blocks and computes their entry
// states until none changes; the verify pass walks every block once, in code order, and reports each
// instruction with its types to a chain of VerifyWriters. The opcode rules are verifier_rules.cpp's, the
// writer stages verifier_writers.cpp's. The verifier also builds the method's exception handler table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vm/exec/opcode_table.h"

namespace korvex {

class AvmCore;
class ExceptionHandlerTable;
class ExecutionManager;
class MethodInfo;
class MethodSignature;
class Multiname;
class PoolEnv;
class PoolObject;
class ScopeDescription;
class String;
class Toplevel;
class Traits;

// One local register, scope entry or stack entry: its static type (null: any) and what is known of it.
struct FrameValue {
  Traits* traits = nullptr;
  bool notNull = false;
  bool isWith = false;
};

// The verifier's state at one point of the code: locals, then scope entries (up to the maximum scope
// depth), then the operand stack, which starts at stackBase.
class BlockState {
 public:
  BlockState(MethodInfo* method, int32_t frameSize, int32_t localCount, int32_t stackBase);

  // A copy takes the values, the position, both depths and the with base (not the block flags).
  void copyFrom(const BlockState& other);

  FrameValue& value(int32_t i) { return values[size_t(i)]; }
  const FrameValue& value(int32_t i) const { return values[size_t(i)]; }
  FrameValue& scopeValue(int32_t i) { return value(localCount + i); }
  FrameValue& stackValue(int32_t i) { return value(stackBase + i); }
  // The k-th entry from the top (the top is depth 1).
  FrameValue& peek(int32_t depth) { return value(stackBase + stackDepth - depth); }
  int32_t stackIndex(int32_t depth) const { return stackBase + stackDepth - depth; }

  std::vector<FrameValue> values;
  MethodInfo* method;
  int32_t position = 0;
  int32_t scopeDepth = 0;
  int32_t stackDepth = 0;
  int32_t withBase = -1;
  int32_t frameSize;
  int32_t localCount;
  int32_t stackBase;
  bool backwardTarget = false;
  bool handlerTarget = false;
  bool queued = false;
};

// A stage of the chain the verifier reports each instruction to. A stage does its own work and passes the
// call on to the next stage; a stage without a next one (the null writer) ends the chain.
class VerifyWriter {
 public:
  explicit VerifyWriter(VerifyWriter* next = nullptr) : next_(next) {}
  virtual ~VerifyWriter() = default;
  VerifyWriter(const VerifyWriter&) = delete;
  VerifyWriter& operator=(const VerifyWriter&) = delete;

  virtual void write(BlockState* state, int32_t pc, uint8_t opcode, Traits* type);
  virtual void writeOp1(BlockState* state, int32_t pc, uint8_t opcode, uint32_t operand, Traits* type);
  virtual void writeOp2(BlockState* state, int32_t pc, uint8_t opcode, uint32_t operand1, uint32_t operand2,
                        Traits* type);
  virtual void writeMethodCall(BlockState* state, int32_t pc, uint8_t opcode, MethodInfo* method,
                               uint32_t dispatchIndex, uint32_t argc, Traits* returnType);
  virtual void writeDrop(BlockState* state, int32_t pc, int32_t count);
  virtual void writeNullCheck(BlockState* state, int32_t index);
  virtual void writeCoercion(BlockState* state, int32_t index, Traits* type);
  virtual void writePrologue(BlockState* state, int32_t pc, class Verifier* verifier);
  virtual void writeEpilogue(BlockState* state);
  virtual void writeBlockStart(BlockState* state);
  virtual void writeInstructionDone(BlockState* state, int32_t pc, uint8_t opcode);
  virtual void writeLabelCheck(BlockState* state, int32_t pc);
  virtual void cleanup();

 protected:
  VerifyWriter* next() const { return next_; }

 private:
  VerifyWriter* next_;
};

// Does nothing; ends every chain.
class NullVerifyWriter final : public VerifyWriter {
 public:
  NullVerifyWriter() : VerifyWriter(nullptr) {}
};

// Under eager verification: before passing an instruction on, queues on the execution manager what it makes
// reachable (the activation traits of newactivation, the class and instance traits of newclass, the method
// of newfunction and the type it was bound to).
class VerifyQueueWriter final : public VerifyWriter {
 public:
  VerifyQueueWriter(ExecutionManager* manager, PoolObject* pool, MethodInfo* method, VerifyWriter* next)
      : VerifyWriter(next), manager_(manager), pool_(pool), method_(method) {}
  void write(BlockState* state, int32_t pc, uint8_t opcode, Traits* type) override;
  void writeOp1(BlockState* state, int32_t pc, uint8_t opcode, uint32_t operand, Traits* type) override;

 private:
  ExecutionManager* manager_;
  PoolObject* pool_;
  MethodInfo* method_;
};

// Verification errors the walk and the rules raise.
enum VerifyErrorId : int32_t {
  kVerifyNotImplemented = 1001,
  kVerifyAmbiguous = 1008,
  kVerifyIllegalOpcode = 1011,
  kVerifyLastInstructionExceeds = 1012,
  kVerifyFindPropertyNoScope = 1013,
  kVerifyClassNotFound = 1014,
  kVerifyCannotSetDxns = 1015,
  kVerifyScopeOverflow = 1017,
  kVerifyScopeUnderflow = 1018,
  kVerifyGetScopeOutOfBounds = 1019,
  kVerifyFallsOffEnd = 1020,
  kVerifyInvalidBranchTarget = 1021,
  kVerifyStackOverflow = 1023,
  kVerifyStackUnderflow = 1024,
  kVerifyInvalidRegister = 1025,
  kVerifySlotExceedsCount = 1026,
  kVerifyMethodInfoExceedsCount = 1027,
  kVerifyStackDepthUnbalanced = 1030,
  kVerifyScopeDepthUnbalanced = 1031,
  kVerifyCpoolIndexRange = 1032,
  kVerifyIllegalSuper = 1035,
  kVerifyNotReferenced = 1039,
  kVerifyIllegalEarlyBinding = 1051,
  kVerifyIllegalHandlerRange = 1054,
  kVerifyIllegalOperandType = 1058,
  kVerifyClassInfoExceedsCount = 1060,
  kVerifyArgumentCount = 1063,
  kVerifyCannotReconcile = 1068,
  kVerifyDispIdZero = 1072,
  kVerifyIllegalMultiname = 1078,
  kVerifyUnknownScope = 1101,
  kVerifyCorrupt = 1107,
  kVerifyUnboundCall = 1109,
  kVerifyNewActivation = 1113,
  kVerifyNoGlobalScope = 1114,
  kVerifyHasNext2Registers = 1124,
};

class Verifier;

// The first stage of the verify pass's chain: makes and checks the scope descriptions of the functions,
// classes and activations the code creates (verifier_writers.cpp).
std::unique_ptr<VerifyWriter> makeScopeStage(Verifier* verifier, VerifyWriter* next);

class Verifier {
 public:
  Verifier(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, PoolEnv* poolEnv,
           bool secondTry = false);
  virtual ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // Runs both passes over the chain; returns normally or leaves with a VerifyError.
  void verify(VerifyWriter* chain);

  // ---- what writers may ask (positions are code offsets)
  virtual int32_t tryStart() const { return tryStart_; }
  virtual int32_t tryEnd() const { return tryEnd_; }
  virtual bool hasBlockState(int32_t position) const { return blocks_.count(position) != 0; }
  virtual int32_t blockStateCount() const { return int32_t(blocks_.size()); }
  virtual bool sawHandlers() const { return sawHandlers_; }
  virtual BlockState* blockState(int32_t position) const;

  MethodInfo* method() const { return method_; }
  MethodSignature* signature() const { return signature_; }
  Toplevel* toplevel() const { return toplevel_; }
  AvmCore* core() const { return core_; }
  int32_t pass() const { return pass_; }

  // The type merge: equal types stay, any absorbs, null gives way to a reference type, otherwise the nearest
  // common base class (any when the chains do not meet).
  static Traits* mergeTypes(AvmCore* core, Traits* target, Traits* incoming);
  // Merges current into target (stack and scope depths must agree, with-scopes must line up); answers
  // whether a type or not-null bit of target changed.
  bool mergeState(BlockState& target, const BlockState& current);
  // The state's text as the trace writes it.
  std::string stateText(const BlockState& state) const;

  // The single exit of verification errors: reruns the verification with its trace when the trace is off,
  // then throws the VerifyError.
  [[noreturn]] void failure(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

 private:
  friend struct VerifierRules;

  void readHeader();
  void buildHandlerTable();
  void initialState();
  void enterBlock(BlockState* block);
  int32_t walk(int32_t start);
  void branch(int32_t from, int32_t to, bool handler = false);
  void exceptionEdges(int32_t pc);
  void queue(BlockState* block);
  std::unique_ptr<BlockState> newState(int32_t frameSize, int32_t locals, int32_t stackBase);
  void applyRule(const DecodedInstruction& ins, int32_t pc, int32_t next);
  void trace(const std::string& text) const;
  std::string typeText(Traits* t) const;
  std::string valueText(const FrameValue& v) const;

  AvmCore* core_;
  MethodInfo* method_;
  MethodSignature* signature_;
  PoolObject* pool_;
  Toplevel* toplevel_;
  PoolEnv* poolEnv_;
  const uint8_t* codeStart_ = nullptr;
  int32_t codeLength_ = 0;
  int32_t handlersPosition_ = 0;  // block offset of the handler count after the code
  int32_t tryStart_ = -1;
  int32_t tryEnd_ = -1;
  ExceptionHandlerTable* handlers_ = nullptr;
  VerifyWriter* writer_ = nullptr;
  std::map<int32_t, std::unique_ptr<BlockState>> blocks_;
  std::set<int32_t> workList_;
  std::unique_ptr<BlockState> state_;
  uint8_t pass_ = 0;
  bool sawHandlers_ = false;
  // Tracing stops once the trace has written its budget (a method of many locals and instructions would
  // write each local's type after every instruction).
  mutable bool trace_ = false;
  mutable size_t traceLeft_ = size_t{1} << 20;
  bool secondTry_ = false;
  int32_t scopeCapacity_ = 0;
  int32_t stackCapacity_ = 0;
  uint64_t valuesAllocated_ = 0;
  static constexpr uint64_t kStateBudget = uint64_t{1} << 24;
};

}  // namespace korvex
