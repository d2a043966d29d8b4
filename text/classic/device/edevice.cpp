// The text device's passes, format selection and the shared helpers; the embedded-font operations are in
// embedded_font.cpp.
#include "text/classic/device/edevice.h"

#include <algorithm>
#include <cstdlib>

#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/render_edges.h"

#include "text/classic/model/char_format.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

EDevice::~EDevice() {
  releaseGpuTextRuns();
  clearEdges();
}

void EDevice::releaseGpuTextRuns() {
  if (coreplayer::GpuCachedObject* runs = gpuTextRuns) {
    gpuTextRuns = nullptr;
    runs->ownerGone();
  }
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

void EDevice::clearEdges() {
  for (EdgeList* list : {&textList_, &selectionList_, &clipList_}) {
    if (list->objects) list->objects->release();
    list->objects = nullptr;
    list->fills.clear();
  }
}

void EDevice::beginGpuDraw(coreplayer::GpuCompositing* context, coreplayer::NodeGpuRenderer* clips,
                           const coreplayer::RenderState* state) {
  endGpuDraw();
  if (context && clips && state) gpu_ = {context, clips, state, false};
}

void EDevice::endGpuDraw() {
  if (gpu_.clipOpen) gpu_.clips->popClip();
  gpu_ = {};
}

void EDevice::addDeviceRect(const coreplayer::SRECT& r, uint32_t argb, coreplayer::NodeRenderObjects* list) {
  if (r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax) return;
  if (gpu_.context) {
    if (owner) argb = coreplayer::ColorTransform::apply(owner->colorTransform, argb);
    gpu_.context->fillRect(r, MATRIX::identity(), argb, *gpu_.state);
    return;
  }
  coreplayer::ShapeColor* fill = fillStyleForColor(argb, list);
  if (!fill) return;
  coreplayer::addRectangleEdges(r, MATRIX::identity(), fill, nullptr, &list->edges, std::max(rasterFactor, 1),
                                false, version());
}

void EDevice::setClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  clip = {left, right, top, bottom};
  if (mode != kVectorMode || !owner) return;
  if (gpu_.context) {
    // The mask of the rectangle through textToDevice (any rotation), bounded by its pixels; an empty
    // rectangle leaves a mask that lets nothing through.
    if (gpu_.clipOpen) gpu_.clips->popClip();
    const bool empty = left >= right || top >= bottom;
    const coreplayer::SRECT shown =
        empty
            ? coreplayer::SRECT{0, 1, 0, 1}
            : coreplayer::SRECT::toDevice(owner->textToDevice.transformRect(clip), std::max(rasterFactor, 1));
    gpu_.clips->beginClipMask(shown);
    if (!empty) gpu_.context->fillRect(clip, owner->textToDevice, 0xFF000000, *gpu_.state);
    gpu_.clips->endClipMask();
    gpu_.clipOpen = true;
    return;
  }
  coreplayer::NodeRenderObjects* list = edgeList(&clipList_);
  list->edges.clear();
  if (!list->colors) {
    coreplayer::ShapeColor* shape = coreplayer::ShapeColor::push(&list->colors);
    shape->setKind(coreplayer::ShapeColor::kClip);
    shape->id = list->nextColorId++;
  }
  if (left >= right || top >= bottom) return;
  coreplayer::addRectangleEdges(clip, owner->textToDevice, list->colors, nullptr, &list->edges,
                                std::max(rasterFactor, 1), false, version());
  coreplayer::makeClipEdges(list, list->colors);
}

void EDevice::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t, uint32_t colour, bool selection) {
  if (mode != kVectorMode || !owner || x2 <= x1) return;
  coreplayer::SPOINT a = owner->textToDevice.transformPoint({x1, y1});
  coreplayer::SPOINT b = owner->textToDevice.transformPoint({x2, y1});
  int32_t r = std::max(rasterFactor, 1);
  addDeviceRect({std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y) + r}, colour,
                selection ? selectionEdges() : textEdges());
}

void EDevice::drawBox(const coreplayer::SRECT& box, uint32_t border, uint32_t background, bool drawBorder,
                      bool drawBackground) {
  if (box.isEmpty()) return;
  if (mode != kVectorMode) {
    if (drawBackground) fillDeviceRect(box.xmin, box.ymin, box.xmax, box.ymax, background);
    if (drawBorder) {
      fillDeviceRect(box.xmin, box.ymin, box.xmax, box.ymin + 1, border);
      fillDeviceRect(box.xmin, box.ymax - 1, box.xmax, box.ymax, border);
      fillDeviceRect(box.xmin, box.ymin + 1, box.xmin + 1, box.ymax - 1, border);
      fillDeviceRect(box.xmax - 1, box.ymin + 1, box.xmax, box.ymax - 1, border);
    }
    return;
  }
  if (!owner) return;
  coreplayer::SRECT d = owner->textToDevice.transformRect(box);
  coreplayer::NodeRenderObjects* list = selectionEdges();
  if (drawBackground) addDeviceRect(d, background, list);
  if (!drawBorder) return;
  int32_t r = std::max(rasterFactor, 1);
  addDeviceRect({d.xmin, d.xmax, d.ymin, std::min(d.ymin + r, d.ymax)}, border, list);
  addDeviceRect({d.xmin, d.xmax, std::max(d.ymax - r, d.ymin), d.ymax}, border, list);
  addDeviceRect({d.xmin, std::min(d.xmin + r, d.xmax), d.ymin + r, d.ymax - r}, border, list);
  addDeviceRect({std::max(d.xmax - r, d.xmin), d.xmax, d.ymin + r, d.ymax - r}, border, list);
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
