// The debugger connection's stream: queued output, framed input.
#include "diag/debugger/debugger_socket.h"

#include "diag/debugger/debugger_messages.h"

namespace diag {

namespace {
// The most read in one I/O pass, so that a fast peer cannot keep the socket thread from its other work.
constexpr int kReadPerPass = 256 * 1024;
}  // namespace

DebuggerSocket::~DebuggerSocket() {
  close();
}

void DebuggerSocket::attach(std::unique_ptr<host::net::StreamSocket> stream) {
  if (closed_) return;
  stream_ = std::move(stream);
  state_ = kConnected;
}

void DebuggerSocket::setEventQueue(DebuggerSocketEventQueue* queue) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  queue_ = queue;
}

void DebuggerSocket::post(DebuggerSocketEvent event) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (queue_) queue_->push(std::move(event));
}

void DebuggerSocket::queueBytes(const void* bytes, size_t count) {
  if (closed_) return;
  outgoing_.appendBytes(bytes, count);
}

void DebuggerSocket::flush() {
  if (state_ != kConnected || !stream_) return;
  while (outgoing_.length() > 0) {
    int n = stream_->write(outgoing_.data(), static_cast<size_t>(outgoing_.length()));
    if (n < 0) return fail();
    if (n == 0) return;
    outgoing_.consume(n);
  }
}

uint32_t DebuggerSocket::pump() {
  if (state_ != kConnected || !stream_) return 0;
  flush();
  uint8_t chunk[16 * 1024];
  for (int total = 0; state_ == kConnected && total < kReadPerPass;) {
    int n = stream_->read(chunk, sizeof chunk);
    if (n < 0) {
      fail();
      break;
    }
    if (n == 0) break;
    total += n;
    if (!incoming_.append(chunk, static_cast<size_t>(n))) break;
  }
  std::span<const uint8_t> message;
  MessageFramer::Status status;
  while ((status = incoming_.front(&message)) == MessageFramer::Status::kMessage) {
    MessageReader reader(message);
    if (reader.readU32() == static_cast<uint32_t>(Command::SelectPlayer) && !selectionMade_) {
      selectionMade_ = true;
      return reader.readU32();
    }
    selectionMade_ = false;
    post({DebuggerSocketEvent::Kind::Data, 0, {message.begin(), message.end()}});
    incoming_.drop();
  }
  // A length word no tool sends: the stream cannot be trusted further.
  if (status == MessageFramer::Status::kBroken && state_ == kConnected) fail();
  return 0;
}

void DebuggerSocket::fail() {
  if (state_ == kClosed) return;
  state_ = kClosed;
  closed_ = true;
  if (stream_) stream_->close();
  post({DebuggerSocketEvent::Kind::Closed, 0, {}});
}

void DebuggerSocket::close() {
  closed_ = true;
  state_ = kClosed;
  if (stream_) stream_->close();
  outgoing_.clear();
}

}  // namespace diag
