// The writer chain of the verifier: the base stage that passes every call on, and the scope-description
// stage of the verify pass, which binds the functions and classes the code creates to the scope chain they
// are created in, and gives the method's activation its scope.
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/traits.h"
#include "vm/exec/execution_manager.h"
#include "vm/exec/verifier.h"

namespace korvex {

// ---- the base stage: every call goes on to the next stage

void VerifyWriter::write(BlockState* state, int32_t pc, uint8_t opcode, Traits* type) {
  if (next_) next_->write(state, pc, opcode, type);
}
void VerifyWriter::writeOp1(BlockState* state, int32_t pc, uint8_t opcode, uint32_t operand, Traits* type) {
  if (next_) next_->writeOp1(state, pc, opcode, operand, type);
}
void VerifyWriter::writeOp2(BlockState* state, int32_t pc, uint8_t opcode, uint32_t operand1,
                            uint32_t operand2, Traits* type) {
  if (next_) next_->writeOp2(state, pc, opcode, operand1, operand2, type);
}
void VerifyWriter::writeMethodCall(BlockState* state, int32_t pc, uint8_t opcode, MethodInfo* method,
                                   uint32_t dispatchIndex, uint32_t argc, Traits* returnType) {
  if (next_) next_->writeMethodCall(state, pc, opcode, method, dispatchIndex, argc, returnType);
}
void VerifyWriter::writeDrop(BlockState* state, int32_t pc, int32_t count) {
  if (next_) next_->writeDrop(state, pc, count);
}
void VerifyWriter::writeNullCheck(BlockState* state, int32_t index) {
  if (next_) next_->writeNullCheck(state, index);
}
void VerifyWriter::writeCoercion(BlockState* state, int32_t index, Traits* type) {
  if (next_) next_->writeCoercion(state, index, type);
}
void VerifyWriter::writePrologue(BlockState* state, int32_t pc, Verifier* verifier) {
  if (next_) next_->writePrologue(state, pc, verifier);
}
void VerifyWriter::writeEpilogue(BlockState* state) {
  if (next_) next_->writeEpilogue(state);
}
void VerifyWriter::writeBlockStart(BlockState* state) {
  if (next_) next_->writeBlockStart(state);
}
void VerifyWriter::writeInstructionDone(BlockState* state, int32_t pc, uint8_t opcode) {
  if (next_) next_->writeInstructionDone(state, pc, opcode);
}
void VerifyWriter::writeLabelCheck(BlockState* state, int32_t pc) {
  if (next_) next_->writeLabelCheck(state, pc);
}
void VerifyWriter::cleanup() {
  if (next_) next_->cleanup();
}

// ---- the eager-verification queue

void VerifyQueueWriter::write(BlockState* state, int32_t pc, uint8_t opcode, Traits* type) {
  if (opcode == OP_newactivation) manager_->enqueueTraits(method_->activationTraits());
  VerifyWriter::write(state, pc, opcode, type);
}

void VerifyQueueWriter::writeOp1(BlockState* state, int32_t pc, uint8_t opcode, uint32_t operand,
                                 Traits* type) {
  if (opcode == OP_newclass) {
    if (Traits* ct = pool_->getClassTraits(operand)) {
      manager_->enqueueTraits(ct);
      // An interface's methods (its initializer included) have no bodies: nothing of it is ever run.
      if (ct->instanceTraits() && !ct->instanceTraits()->isInterface())
        manager_->enqueueTraits(ct->instanceTraits());
    }
  } else if (opcode == OP_newfunction) {
    if (MethodInfo* f = pool_->getMethod(operand)) {
      manager_->enqueueMethod(f);
      manager_->enqueueTraits(f->declaringTraits());
    }
  }
  VerifyWriter::writeOp1(state, pc, opcode, operand, type);
}

// ---- the scope-description stage

namespace {

class ScopeStage final : public VerifyWriter {
 public:
  ScopeStage(Verifier* verifier, VerifyWriter* next) : VerifyWriter(next), verifier_(verifier) {}

  void writeOp1(BlockState* state, int32_t pc, uint8_t opcode, uint32_t operand, Traits* type) override {
    if (opcode == OP_newfunction || opcode == OP_newclass) bindScopes(state, opcode, operand);
    VerifyWriter::writeOp1(state, pc, opcode, operand, type);
  }

  void write(BlockState* state, int32_t pc, uint8_t opcode, Traits* type) override {
    if (opcode == OP_newactivation) activationScope();
    VerifyWriter::write(state, pc, opcode, type);
  }

 private:
  ScopeDescription* running() const {
    MethodInfo* m = verifier_->method();
    if (ScopeDescription* d = m->declaringScope()) return d;
    Traits* t = m->declaringTraits();
    return t ? t->declaringScope() : nullptr;
  }

  void bindScopes(BlockState* state, uint8_t opcode, uint32_t index) {
    Toplevel* toplevel = verifier_->toplevel();
    AvmCore* core = verifier_->core();
    PoolObject* pool = verifier_->method()->pool();
    std::vector<Traits*> types(size_t(state->scopeDepth));
    std::unique_ptr<bool[]> withs(new bool[size_t(state->scopeDepth) + 1]);
    for (int32_t i = 0; i < state->scopeDepth; i++) {
      types[size_t(i)] = state->scopeValue(i).traits;
      withs[size_t(i)] = state->scopeValue(i).isWith;
    }
    if (opcode == OP_newclass) {
      ScopeDescription::bindClassScopes(toplevel, running(), types.data(), withs.get(), state->scopeDepth,
                                        pool->getClassTraits(index));
      return;
    }
    Traits* functionTraits = core->builtinTraits(kBuiltinFunction);
    MethodInfo* function = pool->getMethod(index);
    // Without a Function type there is nothing to own the description: no closure can be made.
    if (!functionTraits || !function) verifier_->failure(kVerifyCorrupt);
    ScopeDescription::bindFunctionScope(toplevel, running(), types.data(), withs.get(), state->scopeDepth,
                                        functionTraits, function, verifier_->method());
  }

  void activationScope() {
    MethodInfo* m = verifier_->method();
    Traits* activation = m->activationTraits();
    if (!activation || activation->declaringScope()) return;
    ScopeDescription* d = ScopeDescription::create(verifier_->core()->gc(), activation, running(), nullptr,
                                                   nullptr, 0, activation, nullptr);
    activation->setDeclaringScope(d);
    m->setActivationScope(d);
  }

  Verifier* verifier_;
};

}  // namespace

std::unique_ptr<VerifyWriter> makeScopeStage(Verifier* verifier, VerifyWriter* next) {
  return std::make_unique<ScopeStage>(verifier, next);
}

}  // namespace korvex
