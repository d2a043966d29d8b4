// Which elements of an index or vertex buffer were never uploaded, and the index bounds an index upload
// leaves behind. The draw checks refuse a buffer with ranges still missing and compare the largest index
// with the vertex streams; the back ends call these on every upload.
#pragma once

#include <cstdint>

namespace coreplayer {

class IndexBuffer3DResource;

// One range of elements not yet uploaded, [start, end).
struct UploadRange {
  uint32_t start;
  uint32_t end;
  UploadRange* next;
};

// The ranges not yet uploaded, ascending and disjoint; empty once every element was uploaded at least once.
class UploadRangeList {
 public:
  UploadRangeList() = default;
  ~UploadRangeList();
  UploadRangeList(const UploadRangeList&) = delete;
  UploadRangeList& operator=(const UploadRangeList&) = delete;

  bool empty() const { return head == nullptr; }
  void clear();

  uint32_t count = 0;
  UploadRange* head = nullptr;
};

// Everything missing again: one range [0, count). True.
bool resetUploadRanges(UploadRangeList& list, uint32_t count);
// Removes [start, start + length) from the missing ranges; false when the range reaches past the count.
bool markRangeUploaded(UploadRangeList& list, uint32_t start, uint32_t length);

// Widens the buffer's smallest and largest index by `count` values (a whole-buffer upload starts them
// afresh) and writes them to `destination` when one is given (already offset by the start index). False
// when count exceeds the buffer. The second form takes the low 16 bits of each value.
bool trackIndexBounds(IndexBuffer3DResource& buffer, const uint16_t* source, uint16_t* destination,
                      uint32_t count);
bool trackIndexBounds(IndexBuffer3DResource& buffer, const uint32_t* source, uint16_t* destination,
                      uint32_t count);

}  // namespace coreplayer
