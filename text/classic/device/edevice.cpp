// The text device's passes, format selection and the shared helpers; the embedded-font operations are in
// embedded_font.cpp.
#include "text/classic/device/edevice.h"

#include <algorithm>
#include <cstdlib>

#include "player/movie/node/render_context.h"

#include "text/classic/model/char_format.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

EDevice::~EDevice() {
  if (textList_.objects) textList_.objects->release();
  if (selectionList_.objects) selectionList_.objects->release();
}

coreplayer::NodeRenderObjects* EDevice::edgeList(EdgeList* list) {
  if (!list->objects) list->objects = coreplayer::NodeRenderObjects::create();
  return list->objects;
}

coreplayer::NodeRenderObjects* EDevice::textEdges() {
  return edgeList(&textList_);
}

coreplayer::NodeRenderObjects* EDevice::selectionEdges() {
  return edgeList(&selectionList_);
}

coreplayer::ShapeColor* EDevice::fillStyleForColor(uint32_t argb, coreplayer::NodeRenderObjects* objects) {
  if (!objects) return nullptr;
  if (owner) argb = coreplayer::ColorTransform::apply(owner->colorTransform, argb);
  EdgeList* list = objects == textList_.objects ? &textList_ : &selectionList_;
  for (auto [colour, node] : list->fills)
    if (colour == argb) return node;
  int32_t deepest = 0;
  for (coreplayer::ShapeColor* c = objects->colors; c; c = c->next) deepest = std::max(deepest, c->order);
  coreplayer::ShapeColor* node = coreplayer::ShapeColor::push(&objects->colors);
  node->setSolid(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24, nullptr);
  node->order = deepest + 1;
  node->id = objects->nextColorId++;
  list->fills.emplace_back(argb, node);
  return node;
}

int32_t EDevice::scaleDivide(int32_t value, int32_t divisor) const {
  if (divisor == 0) return 0;
  if (divisor == -1) return -value;
  return value / divisor;
}

void EDevice::begin(void* context) {
  if (nesting++ == 0) {
    mode = owner && owner->embedFonts() ? kVectorMode : kDeviceMode;
    if (mode == kDeviceMode) beginDraw(context);
  }
}

bool EDevice::end() {
  if (nesting > 0) nesting--;
  if (nesting != 0) return false;
  if (mode == kDeviceMode) endDraw();
  mode = kNoPass;
  return true;
}

void EDevice::selectFormat(ECharFormat* f, int32_t version) {
  format = f;
  validateFormat(version);
}

bool EDevice::formatKerning() const {
  return format && (format->flags & ECharFormat::kKerning) != 0;
}

int32_t EDevice::formatLetterSpacing() const {
  return format ? format->letterSpacing : 0;
}

int32_t EDevice::formatSize() const {
  return format ? format->size : 0;
}

void EDevice::validateFormat(int32_t) {
  if (!format || format->metricsValid()) return;
  int32_t ascent = 0, descent = 0, tabUnit = 0;
  if (owner && owner->embedFonts()) {
    fontMetrics(&ascent, &descent, &tabUnit);
  } else {
    int32_t size = 0;
    deviceFontMetrics(&ascent, &descent, &size);
    tabUnit = (ascent + descent) / 2;
  }
  format->ascent = ascent;
  format->descent = descent;
  format->tabUnit = tabUnit;
  format->flags |= ECharFormat::kMetricsValid;
}

int32_t EDevice::version() const {
  return owner ? owner->getSwfVersion() : 12;
}

void EDevice::reportCorrupt() {
  if (owner && owner->host) owner->host->reportCorrupt();
}

bool isJustifySpace(uint16_t code) {
  return code == 0x20 || code == 0xA0 || (code >= 0x2000 && code <= 0x200B) || code == 0x202F ||
         code == 0x205F || code == 0x3000 || code == 0xFEFF;
}

}  // namespace textclassic
