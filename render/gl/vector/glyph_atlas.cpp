// The guillotine packer, the atlas pages with their batches and the atlas's placement, flush and re-packing.
#include "render/gl/vector/glyph_atlas.h"

#include <algorithm>

#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/texture_formats.h"
#include "text/classic/advanced/glyph_cache.h"
#include "text/classic/advanced/glyph_raster.h"

namespace coreplayer {

using textclassic::advanced::GlyphImage;

// ---- packer

void GlyphRectPacker::reset(int32_t width, int32_t height) {
  free_.clear();
  width_ = width;
  usedRight_ = usedBottom_ = 0;
  insertFree(0, 0, width, height);
}

void GlyphRectPacker::insertFree(int32_t x, int32_t y, int32_t w, int32_t h) {
  const FreeRect r{x, y, w, h, int64_t{w} * h};
  auto at = std::find_if(free_.begin(), free_.end(), [&](const FreeRect& f) { return f.area < r.area; });
  free_.insert(at, r);
}

void GlyphRectPacker::split(FreeRect* r, int32_t w, int32_t h) {
  const int32_t right = r->w - w, bottom = r->h - h;
  const bool rightLarger = int64_t{bottom} * r->w < int64_t{right} * r->h;
  if (rightLarger && !(bottom >= kMinRemainder && r->w == width_)) {
    if (right >= kMinRemainder) insertFree(r->x + w, r->y, right, r->h);
    r->w = w;
  } else {
    if (bottom >= kMinRemainder) insertFree(r->x, r->y + h, r->w, bottom);
    r->h = h;
  }
  r->area = int64_t{r->w} * r->h;
}

bool GlyphRectPacker::allocate(int32_t w, int32_t h, GlyphPageRect* out) {
  if (w < 1 || h < 1) return false;
  const int64_t need = int64_t{w} * h;
  size_t chosen = free_.size();
  for (size_t i = 0; i < free_.size(); i++) {
    if (free_[i].area < need) break;
    if (free_[i].w >= w && free_[i].h >= h) chosen = i;
  }
  if (chosen == free_.size()) return false;
  FreeRect r = free_[chosen];
  free_.erase(free_.begin() + ptrdiff_t(chosen));
  split(&r, w, h);
  split(&r, w, h);
  usedRight_ = std::max(usedRight_, r.x + r.w);
  usedBottom_ = std::max(usedBottom_, r.y + r.h);
  *out = {r.x, r.y, w, h};
  return true;
}

void GlyphRectPacker::keepInsideUsedArea() {
  std::erase_if(free_,
                [this](const FreeRect& f) { return f.x + f.w >= usedRight_ || f.y + f.h >= usedBottom_; });
}

// ---- pages

GlyphAtlasPage::~GlyphAtlasPage() {
  if (texture_) texture_->release(renderer_, false);
}

bool GlyphTextureSource::bindSource(GLRenderer* renderer, int32_t unit, int32_t, int32_t smoothing) {
  return texture_ && texture_->bind(renderer, unit, smoothing);
}

void GlyphTextureSource::unbindSource(GLRenderer* renderer, int32_t unit) {
  if (texture_) texture_->unbind(renderer, unit);
}

void GlyphAtlasPage::releaseTextures(GLRenderer* renderer, bool contextLost) {
  if (texture_) texture_->release(renderer, contextLost);
  texture_.reset();
  width_ = height_ = 0;
}

void GlyphAtlasPage::clearBatch() {
  positions_.clear();
  texCoords_.clear();
  colours_.clear();
  indices_.clear();
  quads_ = 0;
}

void GlyphAtlasPage::appendQuad(const GlyphNode& node, const int32_t dest[4], uint32_t argb) {
  // 4 vertices a quad: the 16-bit indices hold 16384 quads.
  if (quads_ >= 16384) return;
  const float l = float(dest[0]), t = float(dest[1]), r = float(dest[2]), b = float(dest[3]);
  positions_.insert(positions_.end(), {l, t, r, t, l, b, r, b});
  const GlyphPageRect& g = node.rect;
  const float u0 = float(g.x), v0 = float(g.y), u1 = float(g.x + g.w), v1 = float(g.y + g.h);
  texCoords_.insert(texCoords_.end(), {u0, v0, u1, v0, u0, v1, u1, v1});
  colours_.insert(colours_.end(), {argb, argb, argb, argb});
  const auto k = uint16_t(4 * quads_);
  indices_.insert(indices_.end(),
                  {k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 3)});
  quads_++;
}

bool GlyphAtlasPage::draw(GLRenderer* renderer, int32_t contentScale) {
  packer_.keepInsideUsedArea();
  if (!texture_) {
    texture_ = renderer->createTexture(this);
    for (GlyphNode* n : glyphs_) n->needsUpload = true;
  }
  renderer_ = renderer;
  if (!texture_->isValid()) {
    if (!texture_->allocate(renderer, packer_.usedRight(), packer_.usedBottom(), kPixelAlpha8)) {
      releaseTextures(renderer, false);
      clearBatch();
      return false;
    }
    width_ = packer_.usedRight();
    height_ = packer_.usedBottom();
    for (GlyphNode* n : glyphs_) n->needsUpload = true;
  }
  for (GlyphNode* n : glyphs_) {
    if (!n->needsUpload) continue;
    texture_->upload(renderer, n->rect.x, n->rect.y, n->rect.w, n->rect.h, n->image->pixels, n->rect.w,
                     kPixelAlpha8, nullptr);
    n->needsUpload = false;
  }
  DrawTransform t;
  t.matrix.a = t.matrix.d = contentScale;
  if (renderer->setupGlyphDraw(t, this))
    renderer->drawTexturedTriangles(positions_.data(), texCoords_.data(),
                                    reinterpret_cast<const uint8_t*>(colours_.data()), indices_.data(),
                                    int32_t(indices_.size()));
  clearBatch();
  drawn_ = true;
  return true;
}

// ---- atlas

namespace {

// Height, then width, largest first.
bool glyphAtlasLarger(const GlyphImage* a, const GlyphImage* b) {
  return a->height != b->height ? a->height > b->height : a->width > b->width;
}

}  // namespace

GlyphAtlas::GlyphAtlas(GLResourceList* list) : GLResource(list) {}

GlyphAtlas::~GlyphAtlas() {
  reset();
}

GlyphNode* GlyphAtlas::nodeFor(GlyphImage* image) {
  uintptr_t found = 0;
  if (table_.lookup(uintptr_t(image), &found)) return reinterpret_cast<GlyphNode*>(found);
  auto* node = new GlyphNode;
  node->atlas = this;
  node->image = image;
  if (!table_.insert(uintptr_t(image), uintptr_t(node))) {
    delete node;
    return nullptr;
  }
  image->refCount += 1;
  return node;
}

void GlyphAtlas::dropNode(GlyphNode* node) {
  table_.remove(uintptr_t(node->image));
  textclassic::advanced::releaseGlyphImage(node->image);
  delete node;
}

void GlyphAtlas::addGlyph(GlyphImage* image, const int32_t dest[4], uint32_t argb) {
  if (!image || !image->pixels || image->format != 0 || image->width < 1 || image->width > kGlyphPageSize ||
      image->height < 1 || image->height > kGlyphPageSize)
    return;
  dirty_ = true;
  GlyphNode* node = nodeFor(image);
  if (!node) return;
  if (node->page) {
    node->page->appendQuad(*node, dest, argb);
    return;
  }
  PendingDraw d{node, {dest[0], dest[1], dest[2], dest[3]}, argb};
  auto at = std::find_if(pending_.begin(), pending_.end(),
                         [&](const PendingDraw& p) { return glyphAtlasLarger(image, p.node->image); });
  pending_.insert(at, d);
}

bool GlyphAtlas::place(GlyphNode* node) {
  for (auto& page : pages_) {
    if (page->drawn_ || !page->packer_.allocate(node->image->width, node->image->height, &node->rect))
      continue;
    node->page = page.get();
    break;
  }
  if (!node->page) {
    auto page = std::make_unique<GlyphAtlasPage>();
    if (!page->packer_.allocate(node->image->width, node->image->height, &node->rect)) return false;
    node->page = page.get();
    pages_.insert(pages_.begin(), std::move(page));
    layoutChanged_ = true;
  }
  node->needsUpload = true;
  auto& list = node->page->glyphs_;
  list.insert(std::find_if(list.begin(), list.end(),
                           [&](const GlyphNode* n) { return glyphAtlasLarger(node->image, n->image); }),
              node);
  return true;
}

void GlyphAtlas::flush(GLRenderer* renderer, int32_t contentScale) {
  if (!dirty_ || !renderer) return;
  for (const PendingDraw& d : pending_)
    if (d.node->page || place(d.node)) d.node->page->appendQuad(*d.node, d.dest, d.argb);
  pending_.clear();
  for (auto& page : pages_) {
    if (page->quads_ == 0) continue;
    page->draw(renderer, contentScale);
    if (page->drawn_) drawnThisFrame_ = true;
  }
  dirty_ = false;
}

void GlyphAtlas::mergePages(GlyphAtlasPage* target, GlyphAtlasPage* source) {
  std::vector<GlyphNode*> all;
  all.reserve(target->glyphs_.size() + source->glyphs_.size());
  std::merge(target->glyphs_.begin(), target->glyphs_.end(), source->glyphs_.begin(), source->glyphs_.end(),
             std::back_inserter(all),
             [](const GlyphNode* a, const GlyphNode* b) { return glyphAtlasLarger(a->image, b->image); });
  const bool dropAll = target->drawn_;
  target->glyphs_.clear();
  source->glyphs_.clear();
  target->releaseTextures(target->renderer_, false);
  target->packer_.reset(kGlyphPageSize, kGlyphPageSize);
  for (GlyphNode* n : all) {
    if (!dropAll && target->packer_.allocate(n->image->width, n->image->height, &n->rect)) {
      n->page = target;
      n->needsUpload = true;
      target->glyphs_.push_back(n);
    } else {
      dropNode(n);
    }
  }
}

void GlyphAtlas::endFrame() {
  if (layoutChanged_) {
    std::stable_sort(pages_.begin(), pages_.end(), [](const auto& a, const auto& b) {
      const GlyphRectPacker &pa = a->packer_, &pb = b->packer_;
      return pa.usedBottom() != pb.usedBottom() ? pa.usedBottom() < pb.usedBottom()
                                                : pa.usedRight() > pb.usedRight();
    });
    for (size_t i = 0; i + 1 < pages_.size();) {
      GlyphAtlasPage* a = pages_[i].get();
      GlyphAtlasPage* b = pages_[i + 1].get();
      if (a->packer_.usedArea() > kMergeAreaLimit) break;
      // A page with quads still queued keeps its layout until they are drawn.
      const bool fits = a->packer_.usedRight() + b->packer_.usedRight() < kGlyphPageSize &&
                        a->packer_.usedBottom() + b->packer_.usedBottom() < kGlyphPageSize;
      if (!fits || a->quads_ != 0 || b->quads_ != 0) {
        i++;
        continue;
      }
      mergePages(a, b);
      pages_.erase(pages_.begin() + ptrdiff_t(i + 1));
    }
    layoutChanged_ = false;
  }
  if (drawnThisFrame_) {
    for (auto& page : pages_) page->drawn_ = false;
    drawnThisFrame_ = false;
  }
  if (pages_.size() > kMaxPages) reset();
}

void GlyphAtlas::reset() {
  table_.forEach(
      [](uintptr_t value, void*) {
        auto* node = reinterpret_cast<GlyphNode*>(value);
        textclassic::advanced::releaseGlyphImage(node->image);
        delete node;
      },
      nullptr);
  table_.removeAll();
  pending_.clear();
  pages_.clear();
  dirty_ = drawnThisFrame_ = layoutChanged_ = false;
}

}  // namespace coreplayer
