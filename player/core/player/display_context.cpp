// The display context's fields and letterbox, the pixel-format tables and the intrusive owner list.
#include "player/core/player/display_context.h"

#include <cmath>

namespace coreplayer {

void SurfaceLockRequest::set(void* pixelPointer, const SRECT* rectangle, int32_t lockMode) {
  pixels = pixelPointer;
  hasRect = rectangle != nullptr;
  if (rectangle) rect = *rectangle;
  mode = lockMode;
}

DisplayContext::DisplayContext(DisplayView* view)
    : view_(view), lock_(std::make_unique<DisplayGPULock>(this)) {}

DisplayContext::~DisplayContext() = default;

bool DisplayContext::canFit(int32_t width, int32_t height) {
  return flag1 || targetFits(width, height);
}

namespace {

// Half of a signed spare extent, rounded toward zero.
int32_t halfTowardZero(int32_t e) {
  return (e < 0 ? e + 1 : e) >> 1;
}

bool nonEmpty(const SRECT& r) {
  return r.ymin < r.ymax && r.xmin < r.xmax;
}

}  // namespace

int DisplayContext::computeLetterbox(SRECT* stage, SRECT* content, SRECT* bars, SRECT* window) {
  if (!view_ || !view_->scalesStage()) {
    // The target's size passes through its check words: a changed size here means overwritten memory.
    targetWidth_.set(targetWidth());
    targetHeight_.set(targetHeight());
    const int32_t w = targetWidth_.get();
    const int32_t h = targetHeight_.get();
    *stage = *content = SRECT{0, w, 0, h};
    if (window) *window = SRECT{0, w, 0, h};
    return 0;
  }
  int32_t tw = 0;
  int32_t th = 0;
  view_->windowSize(&tw, &th);
  if (window) *window = SRECT{0, tw, 0, th};
  const SRECT s = view_->playerStageRect();
  if (s.xmin == SRECT::kEmpty) {
    *stage = *content = SRECT{0, tw, 0, th};
    return 0;
  }
  const int32_t sw = s.xmax - s.xmin;
  const int32_t sh = s.ymax - s.ymin;
  *stage = SRECT{0, sw, 0, sh};
  if (sw <= 0 || sh <= 0) {
    // A degenerate stage has no aspect to keep: it fills the window.
    *content = SRECT{0, tw, 0, th};
    return 0;
  }
  const float cw = static_cast<float>(tw) / static_cast<float>(sw);
  const float ch = static_cast<float>(th) / static_cast<float>(sh);
  const bool byHeight = !(cw < ch);
  SRECT first;
  SRECT second;
  if (byHeight) {
    const auto f = static_cast<int32_t>(std::rint(static_cast<float>(th) / static_cast<float>(sh) * sw));
    const int32_t e = tw - f;
    *content = SRECT{e / 2, f + halfTowardZero(e), 0, th};
    first = SRECT{0, content->xmin, content->ymin, content->ymax};
    second = SRECT{content->xmax, tw, content->ymin, content->ymax};
  } else {
    const auto f = static_cast<int32_t>(std::rint(cw * static_cast<float>(sh)));
    const int32_t e = th - f;
    *content = SRECT{0, tw, e / 2, f + halfTowardZero(e)};
    first = SRECT{content->xmin, content->xmax, 0, content->ymin};
    second = SRECT{content->xmin, content->xmax, content->ymax, th};
  }
  int count = 0;
  if (nonEmpty(first)) {
    if (bars) bars[count] = first;
    count++;
  }
  if (nonEmpty(second)) {
    if (bars) bars[count] = second;
    count++;
  }
  return count;
}

bool pixelFormatForIndex(int32_t index, int32_t* code) {
  static constexpr int32_t kCodes[9] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
  if (index < 0 || index > 8) return false;
  *code = kCodes[index];
  return true;
}

int32_t pixelFormatCode(int32_t baseFormat, bool variant) {
  if (baseFormat < 0 || baseFormat > 3) return 5;
  return baseFormat + (variant ? 16 : 0);
}

int32_t bitsPerPixel(int32_t formatIndex) {
  return formatIndex == 0 ? 16 : 32;
}

OwnedNode::OwnedNode(OwnerList* list) {
  if (list) list->add(this);
}

OwnedNode::~OwnedNode() {
  if (list_) list_->remove(this);
}

OwnerList::~OwnerList() {
  while (first_) remove(first_);
}

void OwnerList::add(OwnedNode* node) {
  if (!node || node->list_ == this) return;
  node->next_ = first_;
  node->prev_ = nullptr;
  if (first_)
    first_->prev_ = node;
  else
    last_ = node;
  first_ = node;
  node->list_ = this;
}

void OwnerList::remove(OwnedNode* node) {
  if (!node || node->list_ != this) return;
  if (node->prev_)
    node->prev_->next_ = node->next_;
  else
    first_ = node->next_;
  if (node->next_)
    node->next_->prev_ = node->prev_;
  else
    last_ = node->prev_;
  node->next_ = node->prev_ = nullptr;
  node->list_ = nullptr;
}

intptr_t OwnerList::notifyAll(intptr_t value) {
  for (OwnedNode* n = first_; n;) {
    OwnedNode* next = n->next_;
    value = n->notify(value);
    n = next;
  }
  return value;
}

bool OwnerList::allReady() {
  for (OwnedNode* n = first_; n; n = n->next_)
    if (!n->isReady()) return false;
  return true;
}

intptr_t OwnerList::totalAmount(intptr_t argument) {
  intptr_t total = 0;
  for (OwnedNode* n = first_; n; n = n->next_) total += n->amount(argument);
  return total;
}

}  // namespace coreplayer
