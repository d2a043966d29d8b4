// Clip-action records: event flags (16 bits below version 6, 32 from 6 on), a 32-bit size, a key-code byte
// for key-press records (counted in the size), then the action bytes; flags of 0 end the list. The records
// are walked in place in the movie's tag data on every dispatch, so every read is checked against the
// block's end and a bad size stops the walk and quits the movie rather than reading past the tag.
#include "player/core/legacy/clip_actions.h"

namespace coreplayer {

namespace {

// A bounded little-endian reader over one block. The walk runs on every mouse move for every timeline with
// clip actions, so it reads in place instead of attaching a counted data reference.
struct RecordReader {
  const uint8_t* data;
  int32_t length;
  int32_t position = 0;
  bool error = false;

  uint32_t read(int32_t bytes) {
    if (error || length - position < bytes) {
      error = true;
      return 0;
    }
    uint32_t v = 0;
    for (int32_t i = 0; i < bytes; i++) v |= static_cast<uint32_t>(data[position + i]) << (8 * i);
    position += bytes;
    return v;
  }
};

}  // namespace

int32_t eventIndexOf(uint32_t event) {
  if (!event || (event & (event - 1)) || event > kClipEventLoadStart) return -1;
  return __builtin_ctz(event);
}

void ClipActions::addFromTag(const uint8_t* data, int32_t length, int32_t dataOffset, int32_t version,
                             void* securityContext) {
  if (!movie_ || !data) return;
  const int32_t flagBytes = version >= 6 ? 4 : 2;
  RecordReader r{data, length};
  r.read(2);  // reserved
  const uint32_t allEvents = r.read(flagBytes);
  if (r.error) return;
  embedded_.tagData = data;
  embedded_.records = data + r.position;
  embedded_.length = length - r.position;
  embedded_.offset = dataOffset + r.position;
  embedded_.allEvents = allEvents;
  version_ = version;
  securityContext_ = securityContext;
  // The embedded block is the record of the last PlaceObject: linked once, refreshed in place after that,
  // so the list never loops back on itself.
  bool linked = false;
  for (ClipActionBlock* b = head_; b; b = b->next) linked |= b == &embedded_;
  if (!linked) {
    embedded_.next = head_;
    head_ = &embedded_;
    if (!tail_) tail_ = &embedded_;
  }
}

template <typename Visit>
bool ClipActions::walk(const ClipActionBlock& block, ClipActionSink& sink, Visit&& visit) const {
  const int32_t flagBytes = version_ >= 6 ? 4 : 2;
  RecordReader r{block.records, block.length};
  for (;;) {
    const uint32_t flags = r.read(flagBytes);
    if (!r.error && !flags) return true;
    const auto size = static_cast<int32_t>(r.read(4));
    const bool keyPress = flags & kClipEventKeyPress;
    if (r.error || size < (keyPress ? 1 : 0) || size > block.length - r.position) {
      sink.requestQuit();
      return false;
    }
    int32_t start = r.position;
    int32_t count = size;
    int32_t key = -1;
    if (keyPress) {
      key = block.records[start];
      start++;
      count--;
    }
    if (visit(flags, key, start, count)) return true;
    r.position = start + count;
  }
}

bool ClipActions::dispatch(uint32_t event, uint8_t keyCode, bool useFourthList, ClipActionSink& sink) const {
  bool matched = false;
  const int32_t list = event == kClipEventInitialize ? 0 : useFourthList ? 3 : 2;
  for (const ClipActionBlock* b = head_; b; b = b->next) {
    if (!(b->allEvents & event)) continue;
    bool sound = walk(*b, sink, [&](uint32_t flags, int32_t key, int32_t start, int32_t) {
      if (!(flags & event)) return false;
      if (event == kClipEventKeyPress && key != keyCode) return false;
      matched = true;
      sink.queueClipActions(list, b->records + start, b->offset + start, b->length - start);
      return false;
    });
    if (!sound) break;
  }
  return matched;
}

bool ClipActions::ownsAction(const uint8_t* actions, int32_t kind, ClipActionSink& sink) const {
  if (kind != -1) return kind == 0 || kind == 2;
  constexpr uint32_t kLoadOrUnload = kClipEventLoad | kClipEventUnload;
  bool owns = false;
  for (const ClipActionBlock* b = head_; b && !owns; b = b->next) {
    if (!(b->allEvents & kLoadOrUnload)) continue;
    bool sound = walk(*b, sink, [&](uint32_t flags, int32_t, int32_t start, int32_t) {
      owns = (flags & kLoadOrUnload) && b->records + start == actions;
      return owns;
    });
    if (!sound) break;
  }
  return owns;
}

void ClipActions::rebase(const uint8_t* data, int32_t length) {
  // Only the embedded block is ever linked (addFromTag), so dropping it empties the list.
  if (!head_) return;
  const int64_t end = int64_t{embedded_.offset} + embedded_.length;
  if (!data || embedded_.offset < 0 || end > length) {
    head_ = tail_ = nullptr;
    return;
  }
  const auto flagBytes = embedded_.records - embedded_.tagData;
  embedded_.records = data + embedded_.offset;
  embedded_.tagData = embedded_.records - flagBytes;
}

void ClipActions::copyFrom(const ClipActions& source) {
  movie_ = source.movie_;
  securityContext_ = source.securityContext_;
  version_ = source.version_;
  embedded_ = source.embedded_;
  embedded_.next = nullptr;
  head_ = tail_ = source.head_ ? &embedded_ : nullptr;
}

uint32_t ClipActions::eventsUnion() const {
  uint32_t events = 0;
  for (const ClipActionBlock* b = head_; b; b = b->next) events |= b->allEvents;
  return events;
}

void ClipActions::clear() {
  head_ = tail_ = nullptr;
  movie_ = nullptr;
  securityContext_ = nullptr;
  embedded_ = ClipActionBlock{};
  version_ = 0;
}

}  // namespace coreplayer
