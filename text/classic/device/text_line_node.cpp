#include "text/classic/device/text_line_node.h"

#include <algorithm>

#include "vm/gc/gc.h"

namespace textclassic {

using coreplayer::MATRIX;
using coreplayer::SRECT;

void rotateOffset(int32_t rotation, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY) {
  switch (rotation & 3) {
    case 1:
      *outX = -dy;
      *outY = dx;
      break;
    case 2:
      *outX = -dx;
      *outY = -dy;
      break;
    case 3:
      *outX = dy;
      *outY = -dx;
      break;
    default:
      *outX = dx;
      *outY = dy;
      break;
  }
}

TextLineNode* TextLineNode::create(QZgc::GC* gc, TextLineSource* line) {
  return new (gc->alloc(sizeof(TextLineNode), kAllocFlags)) TextLineNode(line);
}

TextLineNode::TextLineNode(TextLineSource* line) : line_(line) {
  flags |= kVisible;
}

void TextLineNode::getCharacterBounds(bool, SRECT* out) {
  *out = line_ ? line_->inkBounds() : SRECT::empty();
}

void TextLineNode::getBounds(const MATRIX& m, SRECT* out) {
  SRECT ink = line_ ? line_->inkBounds() : SRECT::empty();
  *out = ink.isEmpty() ? SRECT::empty() : m.transformRect(ink);
}

SRECT TextLineNode::logicalBounds() const {
  return line_ ? line_->logicalBounds() : SRECT::empty();
}

size_t TextLineNode::memoryUsed() const {
  size_t bytes = sizeof(TextLineNode);
  if (canvasWidth > 0 && canvasHeight > 0) bytes += size_t(canvasWidth) * size_t(canvasHeight) * 4;
  return bytes + drawerBytes + fillNodeBytes + edgeStoreBytes;
}

}  // namespace textclassic
