// The natives of vexil.system::WorkerDomain, Worker and MessageChannel over the VM's isolates and channel
// buffers: class creation (the toplevel's current Worker and WorkerDomain), creating, starting and
// terminating workers, their shared properties and state, "workerState" enrolment, channels between two
// Workers with their send and receive, and the channel events that the buffer's listener posts to the
// object's own player thread.
#include <algorithm>
#include <string>

#include "diag/telemetry.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/worker_objects.h"
#include "natives/instance_glue.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/player_worker_isolate.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/movie/stream/sandbox_type.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;

PlayerWorkerIsolate* playerIsolate(korvex::WorkerIsolate* isolate) {
  return static_cast<PlayerWorkerIsolate*>(isolate);
}

// Workers exist for content of a runtime version above 48 (the root player's).
bool workersSupported(korvex::ScriptObject* object) {
  CorePlayer* player = toplevelOf(object)->playerCore()->player();
  CorePlayer* root = player && player->rootPlayer ? player->rootPlayer : player;
  return root && root->maxSwfVersion > 48;
}

std::string utf8Of(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// An instance of a native-only class, made without its script constructor.
template <class Object>
Object* newInstance(korvex::ClassClosure* cls) {
  return static_cast<Object*>(korvex::createInstanceOf<Object>(cls));
}

// Records an object in its toplevel's registry.
class RecordedFactory : public korvex::WrapperFactory {
 public:
  explicit RecordedFactory(korvex::ScriptObject* object) : object_(object) {}
  korvex::ScriptObject* createWrapper(korvex::Toplevel*) override { return object_; }

 private:
  korvex::ScriptObject* object_;
};

// A Worker takes a reference to its isolate when it has none yet and is recorded under the isolate's id.
void attachIsolate(WorkerObject* worker, korvex::WorkerIsolate* isolate) {
  if (!worker->isolate && isolate) worker->isolate.set(isolate);
  if (korvex::WorkerIsolate* own = worker->isolate.get()) {
    RecordedFactory factory(worker);
    worker->toplevel()->getOrCreateWrapper(own->id(), factory);
  }
}

// The toplevel's Worker for an isolate: the recorded one, or a new one attached to it.
WorkerObject* workerFor(PlayerToplevel* toplevel, korvex::WorkerIsolate* isolate) {
  if (auto* known = static_cast<WorkerObject*>(toplevel->getWrapper(isolate->id()))) return known;
  auto* worker = newInstance<WorkerObject>(toplevel->workerClass());
  attachIsolate(worker, isolate);
  return worker;
}

// The toplevel's MessageChannel for a buffer: the recorded one (the sender's or the receiver's), or a new
// one bound here, with neither role.
MessageChannelObject* channelFor(PlayerToplevel* toplevel, korvex::ChannelBuffer* buffer) {
  if (auto* known = static_cast<MessageChannelObject*>(toplevel->getWrapper(buffer))) return known;
  auto* channel = newInstance<MessageChannelObject>(toplevel->platformClass(ids::kClass_MessageChannel));
  channel->bind(buffer);
  return channel;
}

class SharedChannelValue final : public korvex::SharedValue {
 public:
  explicit SharedChannelValue(korvex::ChannelBuffer* buffer) : buffer_(buffer) {}
  Atom toAtom(korvex::Toplevel* toplevel) override {
    return channelFor(static_cast<PlayerToplevel*>(toplevel), buffer_.get())->toAtom();
  }

 private:
  korvex::FixedHeapRef<korvex::ChannelBuffer> buffer_;
};

class SharedWorkerValue final : public korvex::SharedValue {
 public:
  explicit SharedWorkerValue(korvex::WorkerIsolate* isolate) : isolate_(isolate) {}
  Atom toAtom(korvex::Toplevel* toplevel) override {
    return workerFor(static_cast<PlayerToplevel*>(toplevel), isolate_.get())->toAtom();
  }

 private:
  korvex::FixedHeapRef<korvex::WorkerIsolate> isolate_;
};

// A channel's news on the player thread of the isolate that the object lives in.
class ChannelNewsMessage final : public NetworkASyncMessageImpl {
 public:
  ChannelNewsMessage(korvex::ChannelBuffer* buffer, bool message) : buffer_(buffer), message_(message) {}
  void handle(NetworkASync* request) override {
    CorePlayer* player = request->player.load();
    auto* core = player ? dynamic_cast<PlayerAvmCore*>(player->avmCore.get()) : nullptr;
    if (!core || !core->toplevel() || player->isClosing()) return;
    auto* channel = static_cast<MessageChannelObject*>(core->toplevel()->getWrapper(buffer_.get()));
    if (!channel) return;
    if (message_)
      channel->deliverMessageEvent();
    else
      channel->deliverStateEvent();
  }

 private:
  korvex::FixedHeapRef<korvex::ChannelBuffer> buffer_;
  bool message_;
};

}  // namespace

// The shared forms of the platform objects that keep their identity across isolates.
korvex::SharedValue* platformSharedValue(korvex::Toplevel*, Atom value) {
  if (!korvex::isObject(value)) return nullptr;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
  if (auto* channel = dynamic_cast<MessageChannelObject*>(object))
    return channel->buffer() ? new SharedChannelValue(channel->buffer()) : nullptr;
  if (auto* worker = dynamic_cast<WorkerObject*>(object))
    return worker->isolate ? new SharedWorkerValue(worker->isolate.get()) : nullptr;
  return nullptr;
}

// ---- MessageChannelObject

MessageChannelObject::~MessageChannelObject() {
  if (korvex::ChannelBuffer* b = buffer()) {
    if (listener) b->removeListener(listener.get());
    b->close();
  }
  listener.reset();
  endpoint.reset();
}

void MessageChannelObject::bind(korvex::ChannelBuffer* buffer) {
  korvex::WorkerIsolate* own = korvex::isolateOf(core());
  home.set(own);
  endpoint = std::make_unique<korvex::ChannelEndpoint>(buffer, own);
  if (own && (endpoint->isSender() || endpoint->isReceiver())) {
    RecordedFactory factory(this);
    toplevel()->getOrCreateWrapper(buffer, factory);
  }
  listener = std::make_unique<MessageChannelListener>(this);
  buffer->addListener(listener.get());
  pendingMessages = buffer->queuedCount();
}

void MessageChannelObject::deliverStateEvent() {
  korvex::ChannelBuffer* b = buffer();
  if (!b) return;
  int32_t state = b->state();
  if (state == lastState) return;
  lastState = state;
  dispatchSimpleEvent(this, static_cast<PlayerAvmCore*>(core())->constantString(kConstChannelState), false,
                      false);
}

void MessageChannelObject::deliverMessageEvent() {
  if (!messageListened) {
    pendingMessages++;
    return;
  }
  pendingMessages = 0;
  dispatchSimpleEvent(this, static_cast<PlayerAvmCore*>(core())->constantString(kConstChannelMessage), false,
                      false);
}

// Under the buffer's lock, on the thread that changed it.
void MessageChannelListener::stateChanged(int32_t) {
  if (!owner_->stateListened) return;
  if (auto* home = playerIsolate(owner_->home.get()))
    home->post(new ChannelNewsMessage(owner_->buffer(), false));
}

void MessageChannelListener::messageArrived() {
  if (auto* home = playerIsolate(owner_->home.get()))
    home->post(new ChannelNewsMessage(owner_->buffer(), true));
}

}  // namespace coreplayer

namespace scripts_platform {

namespace glue {

// The class objects of Worker and WorkerDomain hold their toplevel's current one from the start.
korvex::ClassClosure* create_Worker(korvex::VTable* classVTable) {
  korvex::ClassClosure* cls =
      korvex::createNativeClass<coreplayer::WorkerClass, korvex::createNoInstance>(classVTable);
  auto* worker = coreplayer::newInstance<coreplayer::WorkerObject>(cls);
  coreplayer::attachIsolate(worker, korvex::isolateOf(cls->core()));
  cls->coerceAndSetSlot(scripts_platform_ids::kSlot_Worker_static_private__current, worker->toAtom());
  return cls;
}

korvex::ClassClosure* create_WorkerDomain(korvex::VTable* classVTable) {
  korvex::ClassClosure* cls =
      korvex::createNativeClass<coreplayer::WorkerDomainClass, korvex::createNoInstance>(classVTable);
  auto* domain = coreplayer::newInstance<coreplayer::WorkerDomainObject>(cls);
  cls->coerceAndSetSlot(scripts_platform_ids::kSlot_WorkerDomain_static_private__current, domain->toAtom());
  return cls;
}

}  // namespace glue

namespace natives {

using coreplayer::MessageChannelObject;
using coreplayer::WorkerObject;
using korvex::Atom;

namespace {

enum WorkerErrorId : int32_t { kParameterNull = 2007 };

// The isolate of the core running the call (null outside every aggregate).
korvex::WorkerIsolate* callerIsolate(korvex::ScriptObject* self) {
  return korvex::isolateOf(self->core());
}

}  // namespace

bool WorkerDomain_static_get_isSupported(coreplayer::WorkerDomainClass* self) {
  return coreplayer::workersSupported(self);
}

WorkerObject* WorkerDomain_createWorker(coreplayer::WorkerDomainObject* self, korvex::ByteArrayObject* swf,
                                        bool giveAppPrivileges) {
  if (!coreplayer::workersSupported(self)) return nullptr;
  coreplayer::PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  coreplayer::PlayerToplevel::checkNull(self, swf, "swf");
  // A worker gets no more than the sandbox of the code that makes it: the application's privileges only
  // from code that has them.
  int32_t granted =
      giveAppPrivileges ? coreplayer::kSandboxApplication : coreplayer::kSandboxLocalWithNetwork;
  if (coreplayer::PlayerCodeContext* running = coreplayer::currentCodeContext(self->core()))
    if (auto* caller = coreplayer::SecurityContext::from(running->securityContext()))
      granted = std::min(granted, caller->getSandboxType());
  auto* worker = coreplayer::newInstance<WorkerObject>(toplevel->workerClass());
  worker->byteCode = swf;
  // A worker made while the application shuts down stays without an isolate ("aborted").
  korvex::WorkerIsolate* parent = callerIsolate(self);
  korvex::WorkerIsolate* isolate = parent ? parent->aggregate()->newIsolate(parent) : nullptr;
  if (isolate) {
    isolate->setGrantedSandboxType(granted);
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
    coreplayer::playerIsolate(isolate)->recordCreator(core->player(), core->debuggerEnabled());
    coreplayer::attachIsolate(worker, isolate);
  }
  return worker;
}

korvex::ObjectVectorObject* WorkerDomain_listWorkers(coreplayer::WorkerDomainObject* self) {
  coreplayer::PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  korvex::WorkerIsolate* own = callerIsolate(self);
  std::vector<int32_t> running;
  if (own) running = own->aggregate()->isolatesInState(korvex::kIsolateRunning);
  auto* list = static_cast<korvex::ObjectVectorObject*>(
      korvex::VectorClass::newVector(toplevel, toplevel->workerClass(), 0));
  uint32_t n = 0;
  for (int32_t id : running) {
    korvex::FixedHeapRef<korvex::WorkerIsolate> isolate = own->aggregate()->lookupIsolate(id);
    if (!isolate) continue;
    list->setUintProperty(n++, coreplayer::workerFor(toplevel, isolate.get())->toAtom());
  }
  return list;
}

bool Worker_static_get_isSupported(coreplayer::WorkerClass* self) {
  return coreplayer::workersSupported(self);
}

MessageChannelObject* Worker_createMessageChannel(WorkerObject* self, WorkerObject* receiver) {
  coreplayer::PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  coreplayer::PlayerToplevel::checkNull(self, receiver, "receiver");
  korvex::ChannelBuffer* buffer = korvex::newChannelBuffer(self->isolate.get(), receiver->isolate.get());
  auto* channel = coreplayer::newInstance<MessageChannelObject>(
      toplevel->platformClass(scripts_platform_ids::kClass_MessageChannel));
  channel->bind(buffer);
  return channel;
}

void Worker_start(WorkerObject* self) {
  korvex::ByteArrayObject* code = self->byteCode.get();
  const uint8_t* bytes = code ? code->array().bytes() : nullptr;
  uint32_t length = code ? code->array().length() : 0;
  int32_t error = korvex::startWorker(self->isolate.get(), callerIsolate(self), bytes, length);
  if (error) self->toplevel()->throwIllegalOperationError(error);
  if (self->isolate) self->byteCode = nullptr;
}

bool Worker_terminate(WorkerObject* self) {
  bool result = false;
  int32_t error = korvex::terminateWorker(self->isolate.get(), self->core(), &result);
  if (error) self->toplevel()->throwIllegalOperationError(error);
  return result;
}

void Worker_private_internalSetSharedProperty(WorkerObject* self, korvex::String* key, Atom value) {
  coreplayer::PlayerToplevel::checkNull(self, key, "key");
  if (korvex::WorkerIsolate* isolate = self->isolate.get())
    isolate->setSharedProperty(coreplayer::utf8Of(key), self->toplevel(), value);
}

Atom Worker_private_internalGetSharedProperty(WorkerObject* self, korvex::String* key) {
  coreplayer::PlayerToplevel::checkNull(self, key, "key");
  korvex::WorkerIsolate* isolate = self->isolate.get();
  if (!isolate) return korvex::kUndefinedAtom;
  return isolate->getSharedProperty(coreplayer::utf8Of(key), self->toplevel());
}

bool Worker_get_isPrimordial(WorkerObject* self) {
  return self->isolate && self->isolate->isPrimordial();
}

korvex::String* Worker_private_internalGetState(WorkerObject* self) {
  return self->core()->internStringLatin1(korvex::workerStateName(self->isolate.get()));
}

namespace {

// The live isolate of a Worker in its aggregate, or empty.
korvex::FixedHeapRef<korvex::WorkerIsolate> liveIsolate(WorkerObject* worker) {
  korvex::WorkerIsolate* isolate = worker->isolate.get();
  if (!isolate) return {};
  return isolate->aggregate()->lookupIsolate(isolate->id());
}

bool isType(korvex::ScriptObject* self, korvex::String* type, int32_t constant) {
  return type && self->core()->internString(type) ==
                     static_cast<coreplayer::PlayerAvmCore*>(self->core())->constantString(constant);
}

// Whether the dispatcher holds the listener for (type, phase).
bool registered(coreplayer::EventDispatcherObject* self, korvex::String* type, korvex::ScriptObject* listener,
                bool useCapture) {
  coreplayer::EventDispatcherObject::Registration found;
  return type && listener &&
         self->findRegistration(self->core()->internString(type), useCapture, listener, false, 0, &found);
}

}  // namespace

void Worker_private_internalAddEventListener(WorkerObject* self, korvex::String* type,
                                             korvex::FunctionObject* listener, bool useCapture,
                                             int32_t priority, bool useWeakReference) {
  bool had = registered(self, type, listener, useCapture);
  self->addEventListener(type, listener, useCapture, priority, useWeakReference);
  if (had || !isType(self, type, coreplayer::kConstWorkerState)) return;
  korvex::FixedHeapRef<korvex::WorkerIsolate> isolate = liveIsolate(self);
  korvex::WorkerIsolate* caller = callerIsolate(self);
  if (isolate && caller) coreplayer::playerIsolate(isolate.get())->addStateListener(caller->id());
}

void Worker_private_internalRemoveEventListener(WorkerObject* self, korvex::String* type,
                                                korvex::FunctionObject* listener, bool useCapture) {
  bool had = registered(self, type, listener, useCapture);
  self->removeEventListener(type, listener, useCapture);
  if (!had || !isType(self, type, coreplayer::kConstWorkerState)) return;
  korvex::FixedHeapRef<korvex::WorkerIsolate> isolate = liveIsolate(self);
  korvex::WorkerIsolate* caller = callerIsolate(self);
  if (isolate && caller) coreplayer::playerIsolate(isolate.get())->removeStateListener(caller->id());
}

void MessageChannel_send(MessageChannelObject* self, Atom arg, int32_t queueLimit) {
  if (!self->endpoint) return;
  TelemetrySpanScope span(".player.message.send", self->core()->telemetry, true);
  self->endpoint->send(self->toplevel(), arg, queueLimit);
}

bool MessageChannel_get_messageAvailable(MessageChannelObject* self) {
  return self->buffer() && self->buffer()->messageAvailable();
}

Atom MessageChannel_receive(MessageChannelObject* self, bool blockUntilReceived) {
  if (!self->endpoint) return korvex::kUndefinedAtom;
  TelemetrySpanScope span(".player.message.receive", self->core()->telemetry, true);
  return self->endpoint->receive(self->toplevel(), blockUntilReceived);
}

void MessageChannel_close(MessageChannelObject* self) {
  if (korvex::ChannelBuffer* b = self->buffer()) b->close();
}

korvex::String* MessageChannel_get_state(MessageChannelObject* self) {
  return self->endpoint ? self->endpoint->stateName(self->toplevel()) : nullptr;
}

void MessageChannel_private_internalAddEventListener(MessageChannelObject* self, korvex::String* type,
                                                     korvex::FunctionObject* listener, bool useCapture,
                                                     int32_t priority, bool useWeakReference) {
  bool had = registered(self, type, listener, useCapture);
  self->addEventListener(type, listener, useCapture, priority, useWeakReference);
  if (!had) {
    if (isType(self, type, coreplayer::kConstChannelState)) self->stateListened = true;
    if (isType(self, type, coreplayer::kConstChannelMessage)) self->messageListened = true;
  }
  // The messages that arrived while nobody listened, one event each.
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  while (self->messageListened && self->pendingMessages > 0) {
    self->pendingMessages--;
    coreplayer::dispatchSimpleEvent(self, core->constantString(coreplayer::kConstChannelMessage), false,
                                    false);
  }
}

void MessageChannel_private_internalRemoveEventListener(MessageChannelObject* self, korvex::String* type,
                                                        korvex::FunctionObject* listener, bool useCapture) {
  bool had = registered(self, type, listener, useCapture);
  self->removeEventListener(type, listener, useCapture);
  if (!had) return;
  if (isType(self, type, coreplayer::kConstChannelState)) self->stateListened = false;
  if (isType(self, type, coreplayer::kConstChannelMessage)) self->messageListened = false;
}

}  // namespace natives

}  // namespace scripts_platform
