// The bounded reader of received messages, the two location forms and the receive stream's framing.
#include "diag/debugger/message_reader.h"

#include <cstring>

#include "diag/debugger/debugger_messages.h"

namespace diag {

uint64_t MessageReader::readLittleEndian(size_t width) {
  if (failed_ || bytes_.size() - offset_ < width) {
    failed_ = true;
    return 0;
  }
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes_[offset_ + i]} << (8 * i);
  offset_ += width;
  return value;
}

std::string_view MessageReader::readString() {
  if (failed_) return {};
  const uint8_t* start = bytes_.data() + offset_;
  size_t left = bytes_.size() - offset_;
  const void* end = left ? std::memchr(start, 0, left) : nullptr;
  if (!end) {
    failed_ = true;
    offset_ = bytes_.size();
    return {};
  }
  size_t count = static_cast<const uint8_t*>(end) - start;
  offset_ += count + 1;
  return {reinterpret_cast<const char*>(start), count};
}

CodeLocation readLocation(MessageReader& reader, bool wide) {
  if (!wide) return CodeLocation::fromNarrow(reader.readU32());
  CodeLocation location;
  location.script = reader.readU32();
  location.line = reader.readU32();
  return location;
}

void appendLocation(DataRecorder& out, CodeLocation location, bool wide) {
  if (!wide) return out.appendU32(location.narrow());
  out.appendU32(location.script);
  out.appendU32(location.line);
}

bool MessageFramer::append(const void* bytes, size_t count) {
  if (broken_) return false;
  // A peer that streams bytes without ever completing a frame stops at the largest frame plus one read.
  if (count > kMaxReceivedPayload + kFrameHeaderSize ||
      static_cast<size_t>(buffer_.length()) > kMaxReceivedPayload + kFrameHeaderSize) {
    broken_ = true;
    return false;
  }
  buffer_.appendBytes(bytes, count);
  return true;
}

MessageFramer::Status MessageFramer::front(std::span<const uint8_t>* message) {
  if (broken_) return Status::kBroken;
  if (buffer_.length() < 4) return Status::kNeedMore;
  MessageReader header({buffer_.data(), 4});
  uint32_t length = header.readU32();
  if (length > kMaxReceivedPayload) {
    broken_ = true;
    return Status::kBroken;
  }
  if (static_cast<uint32_t>(buffer_.length()) < length + kFrameHeaderSize) return Status::kNeedMore;
  *message = {buffer_.data() + 4, length + 4};
  return Status::kMessage;
}

void MessageFramer::drop() {
  std::span<const uint8_t> message;
  if (front(&message) == Status::kMessage) buffer_.consume(static_cast<int32_t>(message.size() + 4));
}

}  // namespace diag
