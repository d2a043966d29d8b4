// The debugger connection object and its socket thread.
#include "diag/debugger/remote_debugger.h"

#include <unistd.h>

#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/report_writer.h"
#include "platform/host/thread_util.h"
#include "vm/lib/safepoint.h"

namespace diag {

RemoteDebugger::RemoteDebugger(PlayerSelector* selector) : selector_(selector) {}

RemoteDebugger::~RemoteDebugger() {
  // Only reached once the socket thread is gone (it holds a reference while it runs).
  socket_.reset();
}

bool RemoteDebugger::start(DebuggerSocketEventQueue* queue, int descriptor) {
  korvex::MonitorLocker lock(monitor_);
  // A live connection is never replaced: a second start only takes a descriptor it does not need.
  if (socket_ && !socket_->closed() && socket_->state() == DebuggerSocket::kConnected) {
    if (descriptor >= 0) ::close(descriptor);
    return true;
  }
  socket_ = std::make_unique<DebuggerSocket>();
  socket_->setEventQueue(queue);
  if (descriptor >= 0) {
    auto stream = std::make_unique<host::net::StreamSocket>();
    if (stream->adopt(descriptor)) {
      socket_->attach(std::move(stream));
      socket_->post({DebuggerSocketEvent::Kind::ConnectResult, 0, {}});
    } else {
      socket_->post({DebuggerSocketEvent::Kind::ConnectResult, 1, {}});
    }
  }
  if (!thread_) thread_ = std::make_unique<host::TSafeThread>(kThreadKind);
  if (!threadActive_) {
    thread_->stop(kStopWaitMs);  // joins a thread that ended with its last socket
    auto* self = new std::shared_ptr<RemoteDebugger>(shared_from_this());
    threadActive_ = thread_->start(&RemoteDebugger::threadEntry, self, 0, "debugger socket");
    if (!threadActive_) delete self;
  }
  return socket_ != nullptr;
}

void RemoteDebugger::connect(const std::string& host, int port) {
  korvex::MonitorLocker lock(monitor_);
  if (!socket_ || socket_->closed() || socket_->state() == DebuggerSocket::kConnected) return;
  connectPending_ = true;
  connectHost_ = host;
  connectPort_ = port;
  socket_->setConnecting();
}

void RemoteDebugger::send(uint32_t playerId, const void* bytes, size_t count) {
  korvex::MonitorLocker lock(monitor_);
  if (!socket_ || socket_->closed()) return;
  if (playerId != 0 && playerId != lastPlayerId_) {
    DataRecorder announce;
    writeU32Report(announce, Report::PlayerSwitch, playerId);
    socket_->queueBytes(announce.data(), static_cast<size_t>(announce.length()));
    lastPlayerId_ = playerId;
  }
  socket_->queueBytes(bytes, count);
}

void RemoteDebugger::flush() {
  korvex::MonitorLocker lock(monitor_);
  if (socket_) socket_->flush();
}

int RemoteDebugger::state() {
  korvex::MonitorLocker lock(monitor_);
  return socket_ ? socket_->state() : 0;
}

void RemoteDebugger::setEventQueue(DebuggerSocketEventQueue* queue) {
  korvex::MonitorLocker lock(monitor_);
  if (socket_) socket_->setEventQueue(queue);
}

void RemoteDebugger::close() {
  korvex::MonitorLocker lock(monitor_);
  if (!socket_) return;
  socket_->close();
  connectPending_ = false;
  ++attempt_;
}

void RemoteDebugger::shutdown() {
  close();
  {
    std::lock_guard<std::mutex> lock(selectorMutex_);
    selector_ = nullptr;
  }
  if (thread_ && !thread_->stop(kStopWaitMs)) {
    // Still running: it owns a reference to this object and finishes on its own; the thread object must
    // outlive it.
    (void)thread_.release();
  }
}

void RemoteDebugger::threadEntry(void* argument) {
  std::shared_ptr<RemoteDebugger> self = std::move(*static_cast<std::shared_ptr<RemoteDebugger>*>(argument));
  delete static_cast<std::shared_ptr<RemoteDebugger>*>(argument);
  self->run();
}

void RemoteDebugger::run() {
  const host::TSafeThread* me = host::TSafeThread::current();
  for (;;) {
    uint32_t select = 0;
    {
      korvex::MonitorLocker lock(monitor_);
      if ((me && me->isStopRequested()) || !socket_ || socket_->closed()) {
        threadActive_ = false;
        return;
      }
      if (connectPending_) {
        connectPending_ = false;
        std::string host = connectHost_;
        int port = connectPort_;
        uint64_t attempt = ++attempt_;
        monitor_.unlock();
        connectNow(std::move(host), port, attempt);
        korvex::lockSafely(monitor_.mutex());
        continue;
      }
      select = socket_->pump();
    }
    if (select != 0) {
      std::lock_guard<std::mutex> lock(selectorMutex_);
      if (selector_) selector_->selectPlayer(select);
      continue;
    }
    host::sleepMilliseconds(1);
  }
}

// Runs without the monitor: the connect may take up to its time-out.
void RemoteDebugger::connectNow(std::string host, int port, uint64_t attempt) {
  auto stream = std::make_unique<host::net::StreamSocket>();
  std::string error;
  bool ok = stream->open(host, port, kConnectTimeoutMs, &error);
  korvex::MonitorLocker lock(monitor_);
  if (attempt != attempt_ || !socket_ || socket_->closed()) return;
  if (ok) {
    socket_->attach(std::move(stream));
    socket_->post({DebuggerSocketEvent::Kind::ConnectResult, 0, {}});
  } else {
    socket_->post({DebuggerSocketEvent::Kind::ConnectResult, 1, {}});
    socket_->close();
  }
}

}  // namespace diag
