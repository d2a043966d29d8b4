// The filter list of a display object as placement records carry it: reading the record, copying a list
// and comparing two lists. Each filter reads its own record; the list only dispatches on the identifier.
#include "render/soft/filter_list.h"

#include <memory>

#include "player/movie/swf/swf_bit_parser.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_core.h"
#include "render/soft/filter_gradient.h"
#include "render/soft/filter_shadow.h"

namespace coreplayer {

namespace {

// Identifiers above 7 make nothing and read nothing more: the next byte is the next identifier.
std::unique_ptr<BitmapFilterCore> readFilterRecord(int32_t id, SwfBitParser& p) {
  switch (id) {
    case kFilterDropShadow:
    case kFilterGlow:
    case kFilterBevel:
      return DropShadowFilterCore::fromRecord(id, p);
    case kFilterBlur:
      return BlurFilterCore::fromRecord(p);
    case kFilterGradientGlow:
    case kFilterGradientBevel:
      return GradientFilterCore::fromRecord(id, p);
    case kFilterConvolution:
      return ConvolutionFilterCore::fromRecord(p);
    case kFilterColorMatrix:
      return ColorMatrixFilterCore::fromRecord(p);
    default:
      return nullptr;
  }
}

bool streamUsable(const SwfBitParser& p) {
  return !p.error && p.position >= 0 && p.dataRef() && p.position < p.presentLength();
}

}  // namespace

int32_t FilterList::readSwf(SwfBitParser& p) {
  if (!streamUsable(p)) {
    p.error = true;
    return p.position;
  }
  const int32_t n = p.readByte();
  for (int32_t i = 0; i < n; i++) {
    if (p.position >= p.end) return 0;  // the tag ended first; the flag is the placement's to judge
    if (!streamUsable(p)) {
      p.error = true;
      return 0;
    }
    std::unique_ptr<BitmapFilterCore> f = readFilterRecord(p.readByte(), p);
    // The bit reader of a record's flags byte does not fail on a missing last byte; a record that ends
    // past the data is truncated all the same.
    if (p.position > p.presentLength()) p.error = true;
    if (f && !p.error) append(std::move(f));
  }
  if (p.error) return 0;
  return p.position;
}

FilterList& FilterList::assign(const FilterList& other) {
  if (&other == this) return *this;
  clear();
  for (const BitmapFilterCore* f = other.head; f; f = f->next) append(f->clone());
  return *this;
}

bool FilterList::equals(const FilterList& other) const {
  if (&other == this) return true;
  if (count != other.count) return false;
  for (const BitmapFilterCore *a = head, *b = other.head; a && b; a = a->next, b = b->next) {
    if (a->filterType() != b->filterType() || !a->equals(*b)) return false;
  }
  return true;
}

namespace {

void* readPlacementList(SwfBitParser& p) {
  if (!streamUsable(p)) {
    p.error = true;
    return nullptr;
  }
  auto list = std::make_unique<FilterList>();
  list->readSwf(p);
  return list.release();
}

void destroyPlacementList(void* list) {
  delete static_cast<FilterList*>(list);
}

}  // namespace

const FilterListCodec& placementFilterListCodec() {
  static const FilterListCodec codec{readPlacementList, destroyPlacementList};
  return codec;
}

}  // namespace coreplayer
