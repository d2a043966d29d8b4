#include "text/engine/fontengine/cff/charstring_reader.h"

namespace fontengine {

namespace {

constexpr uint32_t kReaderModule = 0x32;

}  // namespace

bool CharstringReader::open(ByteSource* bytes, EngineError* word, CffRange range) {
  source = bytes;
  status = word;
  offset = range.start;
  span = {};
  start = end = cursor = nullptr;
  if (range.length > INT64_MAX || range.start > INT64_MAX) {
    setEngineError(status, engineErrorCode(0x58, kReaderModule, kKindMalformed));
    return false;
  }
  span.length = static_cast<int64_t>(range.length);
  span.offset = static_cast<int64_t>(range.start);
  source->lockSpan(source, status, &span);
  if (failed(status) || span.length != static_cast<int64_t>(range.length)) {
    setEngineError(status, engineErrorCode(0x58, kReaderModule, kKindMalformed));
    close();
    return false;
  }
  start = cursor = span.bytes;
  end = span.bytes ? span.bytes + span.length : nullptr;
  return true;
}

void CharstringReader::close() {
  if (span.holder) source->unlockSpan(source, &span);
  start = end = cursor = nullptr;
}

void CharstringReader::readPastEnd() {
  setEngineError(status, engineErrorCode(0x78, kReaderModule, kKindMalformed));
}

}  // namespace fontengine
