// The shared mutex and condition states and their script objects.
#include "vm/lib/mutex_state.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"

namespace korvex {

namespace {

int64_t monotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Records the object made for a shared state in its toplevel's registry.
class FixedFactory : public WrapperFactory {
 public:
  explicit FixedFactory(ScriptObject* object) : object_(object) {}
  ScriptObject* createWrapper(Toplevel*) override { return object_; }

 private:
  ScriptObject* object_;
};

template <class Make>
class MakeFactory : public WrapperFactory {
 public:
  explicit MakeFactory(Make make) : make_(make) {}
  ScriptObject* createWrapper(Toplevel* toplevel) override { return make_(toplevel); }

 private:
  Make make_;
};

// A script object of a class made directly, without its script constructor.
template <class Object>
Object* newUnconstructed(Toplevel* toplevel, int32_t classIndex) {
  ClassClosure* cls = toplevel->builtinClass(classIndex);
  return ScriptObject::createOf<Object>(cls->ivtable(), cls->prototypePtr());
}

template <class Object, class State>
Object* objectForState(Toplevel* toplevel, State* state, int32_t classIndex) {
  auto make = [state, classIndex](Toplevel* t) -> ScriptObject* {
    Object* o = newUnconstructed<Object>(t, classIndex);
    o->adoptState(state);
    return o;
  };
  MakeFactory<decltype(make)> factory(make);
  return static_cast<Object*>(toplevel->getOrCreateWrapper(state, factory));
}

class SharedMutexValue : public SharedValue {
 public:
  explicit SharedMutexValue(SharedMutexState* s) : state_(s) {}
  Atom toAtom(Toplevel* toplevel) override { return MutexObject::forState(toplevel, state_.get())->toAtom(); }

 private:
  FixedHeapRef<SharedMutexState> state_;
};

class SharedConditionValue : public SharedValue {
 public:
  explicit SharedConditionValue(SharedConditionState* s) : state_(s) {}
  Atom toAtom(Toplevel* toplevel) override {
    return ConditionObject::forState(toplevel, state_.get())->toAtom();
  }

 private:
  FixedHeapRef<SharedConditionState> state_;
};

}  // namespace

// ---- SharedMutexState

SharedMutexState::SharedMutexState(bool recursiveAttributes) {
  pthread_mutexattr_t attr;
  bool haveAttributes = recursiveAttributes && pthread_mutexattr_init(&attr) == 0;
  if (haveAttributes && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0) {
    pthread_mutexattr_destroy(&attr);
    haveAttributes = false;
  }
  // Without attributes the mutex still gets the default ones rather than staying uninitialised.
  initialized_ = pthread_mutex_init(&mutex_, haveAttributes ? &attr : nullptr) == 0;
  if (haveAttributes) pthread_mutexattr_destroy(&attr);
}

void SharedMutexState::destroy() {
  if (initialized_) pthread_mutex_destroy(&mutex_);
  delete this;
}

bool SharedMutexState::ownedByCaller() const {
  pthread_t owner = owner_.load(std::memory_order_acquire);
  return owner != 0 && pthread_equal(owner, pthread_self());
}

void SharedMutexState::setOwner() {
  owner_.store(pthread_self(), std::memory_order_release);
}

bool SharedMutexState::acquire(InterruptibleWait& wait) {
  for (;;) {
    if (queue_.head() == &wait.node() && pthread_mutex_trylock(&mutex_) == 0) return true;
    if (wait.wait(-1) && wait.interrupted()) return false;
  }
}

bool SharedMutexState::lock(WorkerIsolate* isolate) {
  if (!isolate) return true;
  InterruptibleWait wait(queue_, isolate);
  if (!ownedByCaller()) {
    if (!acquire(wait)) return false;
  }
  if (count_ == 0) setOwner();
  count_++;
  return true;
}

bool SharedMutexState::tryLock() {
  if (queue_.hasWaiters()) return false;
  if (ownedByCaller()) {
    count_++;
    return true;
  }
  if (pthread_mutex_trylock(&mutex_) != 0) return false;
  setOwner();
  count_ = 1;
  return true;
}

bool SharedMutexState::unlock() {
  if (!ownedByCaller()) return false;
  if (--count_ == 0) {
    owner_.store(0, std::memory_order_release);
    pthread_mutex_unlock(&mutex_);
    queue_.notifyAll();
  }
  return true;
}

// ---- SharedConditionState

bool SharedConditionState::wait(int64_t milliseconds, WorkerIsolate* isolate, bool* interrupted) {
  *interrupted = false;
  if (!isolate) return false;
  SharedMutexState* m = mutex_.get();
  const int64_t depth = m->count_;
  m->count_ = 0;
  m->owner_.store(0, std::memory_order_release);
  bool timedOut = false;
  bool stopped = false;
  {
    // Joining the condition's queue before the mutex is given up: a notify by the next owner finds this
    // waiter.
    InterruptibleWait wait(queue_, isolate);
    pthread_mutex_unlock(&m->mutex_);
    m->queue_.notifyAll();
    const int64_t deadline = milliseconds >= 0 ? monotonicMilliseconds() + milliseconds : 0;
    // A wake that did not choose this waiter (a notify meant for an older one) waits on for the time left.
    while (!wait.node().signalled) {
      int64_t left = -1;
      if (milliseconds >= 0) {
        left = deadline - monotonicMilliseconds();
        if (left < 0) left = 0;
      }
      if (!wait.wait(left)) continue;
      if (wait.interrupted()) {
        stopped = true;
      } else if (!wait.node().signalled) {
        timedOut = true;
      }
      break;
    }
  }
  if (!stopped) {
    InterruptibleWait wait(m->queue_, isolate);
    if (m->acquire(wait)) {
      m->setOwner();
      m->count_ = depth;
    } else {
      stopped = true;
    }
  }
  *interrupted = stopped;
  return timedOut;
}

int64_t conditionTimeoutMilliseconds(double ms) {
  if (std::isnan(ms)) return 0;
  double up = std::ceil(ms);
  if (up >= 2147483647.0) return 2147483647;
  if (up <= -2147483648.0) return -2147483648LL;
  return static_cast<int64_t>(up);
}

// ---- script objects

MutexClass::MutexClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
}

ConditionClass::ConditionClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
}

ScriptObject* MutexObject::createInstance(ScriptObject* classObject) {
  ClassClosure* cls = classObject->asClassClosure();
  return ScriptObject::createOf<MutexObject>(cls->ivtable(), cls->prototypePtr());
}

MutexObject::~MutexObject() {
  // A collected Mutex must not keep its lock held by the thread that owned it.
  if (SharedMutexState* s = state_.get()) {
    while (s->ownedByCaller() && s->recursionCount() > 0 && s->unlock()) {
    }
  }
}

MutexObject* MutexObject::forState(Toplevel* toplevel, SharedMutexState* state) {
  return objectForState<MutexObject>(toplevel, state, MutexClass::kClassIndex);
}

void MutexObject::construct() {
  auto* state = new SharedMutexState();
  state_.set(state);
  if (!state->initialized()) toplevel()->throwError(1520);
  FixedFactory factory(this);
  toplevel()->getOrCreateWrapper(state, factory);
}

void MutexObject::lock() {
  AvmCore* core = this->core();
  if (!state_->lock(isolateOf(core))) Aggregate::throwAfterInterrupt(core);
}

bool MutexObject::tryLock() {
  return state_->tryLock();
}

void MutexObject::unlock() {
  if (!state_->unlock()) toplevel()->throwIllegalOperationError(1514);
}

ScriptObject* ConditionObject::createInstance(ScriptObject* classObject) {
  ClassClosure* cls = classObject->asClassClosure();
  return ScriptObject::createOf<ConditionObject>(cls->ivtable(), cls->prototypePtr());
}

ConditionObject* ConditionObject::forState(Toplevel* toplevel, SharedConditionState* state) {
  return objectForState<ConditionObject>(toplevel, state, ConditionClass::kClassIndex);
}

void ConditionObject::construct(MutexObject* mutex) {
  if (!mutex) toplevel()->throwArgumentErrorName(2007, "mutex");
  mutex_ = mutex;
  auto* state = new SharedConditionState(mutex->state());
  state_.set(state);
  FixedFactory factory(this);
  toplevel()->getOrCreateWrapper(state, factory);
}

MutexObject* ConditionObject::mutex() {
  if (!mutex_) mutex_ = MutexObject::forState(toplevel(), state_->mutex());
  return mutex_;
}

bool ConditionObject::wait(double milliseconds) {
  if (milliseconds < 0 && milliseconds != -1) toplevel()->throwArgumentError(1515);
  SharedMutexState* m = state_->mutex();
  if (!m->ownedByCaller()) toplevel()->throwIllegalOperationError(1518);
  int64_t ms = milliseconds == -1 ? -1 : conditionTimeoutMilliseconds(milliseconds);
  AvmCore* core = this->core();
  bool interrupted = false;
  bool timedOut = state_->wait(ms, isolateOf(core), &interrupted);
  if (interrupted) Aggregate::throwAfterInterrupt(core);
  return timedOut;
}

void ConditionObject::notify() {
  if (!state_->mutex()->ownedByCaller()) toplevel()->throwIllegalOperationError(1516);
  state_->queue().notify();
}

void ConditionObject::notifyAll() {
  if (!state_->mutex()->ownedByCaller()) toplevel()->throwIllegalOperationError(1517);
  state_->queue().notifyAll();
}

bool ConditionObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  mutex_.trace(gc);
  return false;
}

SharedValue* concurrentSharedValue(Toplevel*, Atom value) {
  if (!isObject(value)) return nullptr;
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(value));
  if (auto* m = dynamic_cast<MutexObject*>(o)) return new SharedMutexValue(m->state());
  if (auto* c = dynamic_cast<ConditionObject*>(o)) return new SharedConditionValue(c->state());
  return nullptr;
}

int32_t casi32(Toplevel* toplevel, uint8_t* base, uint32_t length, int32_t address, int32_t expected,
               int32_t replacement) {
  uint32_t a = static_cast<uint32_t>(address);
  if ((a & 3) != 0 || length < 4 || a > length - 4 || !base) toplevel->throwRangeError(1506);
  auto* word = reinterpret_cast<int32_t*>(base + a);
  // The word may be shared with other isolates: a sequentially consistent exchange is the full barrier.
  int32_t seen = expected;
  __atomic_compare_exchange_n(word, &seen, replacement, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return seen;
}

}  // namespace korvex
