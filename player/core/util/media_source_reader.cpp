// The media source reader: every transfer positions the adapter at the running total first, so a source
// shared with other readers is read and written in one continuous run.
#include "player/core/util/media_source_reader.h"

#include <algorithm>

namespace coreplayer {

MediaSourceReader::MediaSourceReader(std::unique_ptr<MediaSourceAdapter> adapter)
    : adapter_(std::move(adapter)) {
  opened_ = adapter_ && adapter_->open();
}

bool MediaSourceReader::write(const void* data, uint32_t n) {
  if (n == 0) return true;
  if (!adapter_ || !adapter_->setPosition(transferred_)) return false;
  if (adapter_->write(data, n) != static_cast<int64_t>(n)) return false;
  transferred_ += n;
  return true;
}

uint32_t MediaSourceReader::read(void* dst, uint32_t n, bool peek) {
  if (n == 0 || !adapter_ || !adapter_->setPosition(transferred_)) return 0;
  int64_t got = adapter_->read(dst, n);
  if (got <= 0) return 0;
  auto count = static_cast<uint32_t>(std::min<int64_t>(got, n));  // an adapter never reports more than asked
  if (!peek) transferred_ += count;
  return count;
}

bool MediaSourceReader::skip(uint32_t n) {
  position_ = std::min(size_, position_ + n);
  return true;
}

void MediaSourceReader::seek(uint64_t position) {
  if (position <= size_) position_ = position;
}

void MediaSourceReader::reset(int32_t arg) {
  position_ = 0;
  size_ = 0;
  if (adapter_) adapter_->reset(arg);
}

}  // namespace coreplayer
