// The local-connection manager's listeners, outgoing queue and idle work. Each step that reads the segment
// and then writes it runs under one hold of the transport's lock (re-entrant, so the segment's own calls
// inside nest); the receivers' objects are called only after the lock is released.
#include "net/localconnection/local_connection_manager.h"

#include <algorithm>
#include <optional>

#include "net/security/security_context_scope.h"
#include "platform/host/log.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

// A record leaves the manager: it is ended by its deleting destructor.
void endListener(LocalConnectionReceiver* r) {
  r->next = nullptr;
  delete r;
}

}  // namespace

LocalConnectionManager::LocalConnectionManager(QZgc::GC* gc, LocalConnectionPlatform* transport,
                                               LocalConnectionSegment* segment, LocalConnectionHost* host)
    : QZgc::GCRoot(gc, this, sizeof(LocalConnectionManager), kExactRoot),
      transport_(transport),
      segment_(segment),
      host_(host) {}

LocalConnectionManager::~LocalConnectionManager() {
  outgoing_.clear();
  while (LocalConnectionReceiver* r = listeners_) {
    listeners_ = r->next.get();
    endListener(r);
  }
}

bool LocalConnectionManager::gcTrace(QZgc::GC* gc, size_t) {
  // The records are scanned conservatively, so their links keep the rest of the list.
  if (listeners_) gc->markItem(listeners_);
  return false;
}

size_t LocalConnectionManager::listenerCount() const {
  size_t n = 0;
  for (LocalConnectionReceiver* r = listeners_; r; r = r->next.get()) n++;
  return n;
}

bool LocalConnectionManager::listens(ScriptObject* owner) const {
  if (!owner) return false;
  for (LocalConnectionReceiver* r = listeners_; r; r = r->next.get())
    if (r->getOwner() == owner) return true;
  return false;
}

bool LocalConnectionManager::registerName(LocalConnectionReceiver* listener) {
  // The owner's sandbox is the entry's kind; the listener's own kind is the lookup kind of the conflict rule.
  return segment_->addName(listener->getConnectionName(), listener->sandboxType, listener->sandboxType,
                           listener->getProtocolVersion());
}

bool LocalConnectionManager::connect(LocalConnectionReceiver* listener) {
  if (!listener) return false;
  std::optional<NoCurrentContextScope> noContext;
  if (SecurityContextTable* contexts = host_ ? host_->securityContexts() : nullptr)
    noContext.emplace(*contexts);
  if (listens(listener->getOwner())) {
    endListener(listener);
    return false;
  }
  LocalConnectionLock lock(transport_);
  if (!lock.locked()) {
    // Without the segment nothing can be registered; the connect still counts as made.
    host::logf(1, "LocalConnection: the segment lock could not be taken; %s is not registered\n",
               listener->getConnectionName());
    endListener(listener);
    return true;
  }
  bool added = registerName(listener);
  // A listener that died without closing may still hold the name: reap, then collect fully, and try again.
  if (!added && host_) {
    host_->collect(false);
    dropGoneListeners();
    added = registerName(listener);
  }
  if (!added && host_) {
    host_->collect(true);
    dropGoneListeners();
    added = registerName(listener);
  }
  if (!added) {
    endListener(listener);
    return false;
  }
  listener->next = listeners_;
  listeners_ = listener;
  return true;
}

bool LocalConnectionManager::close(ScriptObject* owner) {
  LocalConnectionReceiver* previous = nullptr;
  for (LocalConnectionReceiver* r = listeners_; r; previous = r, r = r->next.get()) {
    if (r->getOwner() != owner) continue;
    LocalConnectionReceiver* next = r->next.get();
    if (previous)
      previous->next = next;
    else
      listeners_ = next;
    const bool removed = segment_->removeName(r->getConnectionName(), r->sandboxType);
    endListener(r);
    return removed;
  }
  return false;
}

void LocalConnectionManager::closeAll() {
  LocalConnectionLock lock(transport_);
  while (LocalConnectionReceiver* r = listeners_) {
    segment_->removeName(r->getConnectionName(), r->sandboxType);
    listeners_ = r->next.get();
    endListener(r);
  }
}

int32_t LocalConnectionManager::listenerVersion(const char* name, int32_t senderSandbox) {
  return name ? segment_->registrationVersion(name, senderSandbox) : 0;
}

bool LocalConnectionManager::queueMessage(std::unique_ptr<LocalConnectionSender> sender,
                                          int32_t targetVersion, const uint8_t* bytes, uint32_t length) {
  if (!sender || !bytes || length == 0 || length > kMaxMessage) return false;
  Outgoing message;
  message.sender = std::move(sender);
  message.targetVersion = targetVersion;
  message.bytes.assign(bytes, bytes + length);
  outgoing_.push_back(std::move(message));
  return true;
}

void LocalConnectionManager::dropGoneListeners() {
  LocalConnectionReceiver* previous = nullptr;
  for (LocalConnectionReceiver* r = listeners_; r;) {
    LocalConnectionReceiver* next = r->next.get();
    if (r->getOwner()) {
      previous = r;
    } else {
      segment_->removeName(r->getConnectionName(), r->sandboxType);
      if (previous)
        previous->next = next;
      else
        listeners_ = next;
      endListener(r);
    }
    r = next;
  }
}

LocalConnectionReceiver* LocalConnectionManager::takeMessageForUs(std::vector<uint8_t>* out) {
  char target[LocalConnectionSegment::kNameBufferSize];
  if (!segment_->readTargetName(target, sizeof target)) return nullptr;
  for (LocalConnectionReceiver* r = listeners_; r; r = r->next.get()) {
    if (!equalsNoCase(r->getConnectionName(), target)) continue;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!segment_->peekMessage(&data, &length)) return nullptr;
    out->assign(data, data + length);
    segment_->clearMessage();
    return r;
  }
  return nullptr;
}

void LocalConnectionManager::postHead() {
  if (outgoing_.empty()) return;
  Outgoing& head = outgoing_.front();
  const int32_t result =
      segment_->sendMessage(head.bytes.data(), uint32_t(head.bytes.size()), head.sender->movieVersion(),
                            head.targetVersion, head.sender->sandboxType());
  // A busy slot (or no lock) keeps the message for a later idle step.
  if (result == LocalConnectionSegment::kSendFailed) return;
  Outgoing sent = std::move(head);
  outgoing_.pop_front();
  sent.sender->reportStatus(result == LocalConnectionSegment::kSent);
}

void LocalConnectionManager::idle() {
  if (!listeners_ && outgoing_.empty()) return;
  std::vector<uint8_t> message;
  LocalConnectionReceiver* receiver = nullptr;
  {
    LocalConnectionLock lock(transport_);
    if (!lock.locked()) return;
    dropGoneListeners();
    segment_->expireMessage();
    receiver = takeMessageForUs(&message);
  }
  LocalConnectionDelivery delivery;
  if (receiver) receiver->deliverMessage(message.data(), uint32_t(message.size()), &delivery);
  postHead();
  if (delivery.securityReport && host_) host_->showLocalSecurityPrompt(delivery);
}

}  // namespace coreplayer
