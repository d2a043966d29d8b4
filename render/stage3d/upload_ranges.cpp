// The missing-range list and the index bounds of buffer uploads.
#include "render/stage3d/upload_ranges.h"

#include "render/stage3d/device3d.h"

namespace coreplayer {

UploadRangeList::~UploadRangeList() {
  clear();
}

void UploadRangeList::clear() {
  while (head) {
    UploadRange* next = head->next;
    delete head;
    head = next;
  }
}

bool resetUploadRanges(UploadRangeList& list, uint32_t count) {
  list.clear();
  list.count = count;
  list.head = new UploadRange{0, count, nullptr};
  return true;
}

bool markRangeUploaded(UploadRangeList& list, uint32_t start, uint32_t length) {
  // Summed in 64 bits: a start and length that wrap past 2^32 must not pass as a short range.
  const uint64_t end64 = uint64_t(start) + length;
  if (start > list.count || end64 > list.count) return false;
  if (length == 0) return true;
  const uint32_t end = uint32_t(end64);
  UploadRange** link = &list.head;
  while (UploadRange* node = *link) {
    if (node->start < start && end < node->end) {
      node->next = new UploadRange{end, node->end, node->next};
      node->end = start;
      link = &node->next->next;
    } else if (node->start < start) {
      if (start < node->end) node->end = start;
      link = &node->next;
    } else if (end < node->end) {
      if (node->start < end) node->start = end;
      link = &node->next;
    } else {
      *link = node->next;
      delete node;
    }
  }
  return true;
}

namespace {

template <class T>
bool track(IndexBuffer3DResource& buffer, const T* source, uint16_t* destination, uint32_t count) {
  if (count > buffer.numIndices) return false;
  if (count == buffer.numIndices) {
    buffer.smallestIndex = 0xFFFF;
    buffer.largestIndex = 0;
  }
  for (uint32_t i = 0; i < count; i++) {
    const uint16_t v = uint16_t(source[i]);
    if (v < buffer.smallestIndex) buffer.smallestIndex = v;
    if (v > buffer.largestIndex) buffer.largestIndex = v;
    if (destination) destination[i] = v;
  }
  return true;
}

}  // namespace

bool trackIndexBounds(IndexBuffer3DResource& buffer, const uint16_t* source, uint16_t* destination,
                      uint32_t count) {
  return track(buffer, source, destination, count);
}

bool trackIndexBounds(IndexBuffer3DResource& buffer, const uint32_t* source, uint16_t* destination,
                      uint32_t count) {
  return track(buffer, source, destination, count);
}

}  // namespace coreplayer
