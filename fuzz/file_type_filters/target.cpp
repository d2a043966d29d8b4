// Arbitrary type lists through the filter builder: two bytes give the element count (up to 1100, past
// the 1023 a list may have), then each element is read from the bytes: a flags byte (bit 0 an object, bits
// 1 to 3 whether it has a description, an extension and a macType) and for each present text a length
// byte and that many bytes (the bytes run out as empty texts). Checks the shape of every accepted list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/core/file/file_type_filters.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string text() {
    const size_t n = std::min<size_t>(byte(), size_ - std::min(at_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const size_t count = (size_t(in.byte()) << 8 | in.byte()) % 1101;
  std::vector<coreplayer::TypeFilterElement> elements(count);
  for (coreplayer::TypeFilterElement& e : elements) {
    const uint8_t flags = in.byte();
    e.isObject = flags & 1;
    if (flags & 2) e.description = in.text();
    if (flags & 4) e.extension = in.text();
    if (flags & 8) e.macType = in.text();
  }
  const std::optional<coreplayer::FileFilterList> filters = coreplayer::buildFileFilters(elements);
  if (filters) {
    check(count >= 1 && count <= coreplayer::kMaxTypeFilters);
    check(filters->size() == count * 3 + 4);
    for (size_t i = 0; i < count; i++) check(!(*filters)[i * 3].empty() && !(*filters)[i * 3 + 1].empty());
    for (size_t i = count * 3; i < filters->size(); i++) check((*filters)[i].empty());
  }
  std::string name;
  const std::string path(reinterpret_cast<const char*>(data), size);
  if (coreplayer::defaultDownloadName(path, &name) == 0)
    check(!name.empty() && coreplayer::isValidFileName(name));
  return 0;
}
