// The glyph atlas: the font engine's 8-bit glyph images packed into 512 x 512 pages by a guillotine rectangle
// packer, each page drawing the glyph quads queued for it in one batched call with per-vertex colours. Glyphs
// are placed when the atlas is flushed (largest first); a page that has drawn only places glyphs inside the
// area it already uses, and after a layout change the end of the frame merges pages that together fit one;
// an atlas grown past kMaxPages pages is emptied there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/core/player/gl_resource.h"
#include "player/core/util/hash_table.h"
#include "render/gl/renderer/gl_texture.h"

namespace textclassic::advanced {
struct GlyphImage;
}

namespace coreplayer {

class GLRenderer;

inline constexpr int32_t kGlyphPageSize = 512;

// A rectangle of a page, in pixels (y down).
struct GlyphPageRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

// The guillotine packer of one page: free rectangles sorted by area, largest first.
class GlyphRectPacker {
 public:
  struct FreeRect {
    int32_t x, y, w, h;
    int64_t area;
  };
  static constexpr int32_t kMinRemainder = 8;

  GlyphRectPacker() { reset(kGlyphPageSize, kGlyphPageSize); }
  void reset(int32_t width, int32_t height);
  // Places w x h at the top-left corner of the smallest free rectangle (by the list's order) that holds it.
  bool allocate(int32_t w, int32_t h, GlyphPageRect* out);
  // Drops every free rectangle that reaches the used area's right or bottom bound.
  void keepInsideUsedArea();
  // The split rule: cuts `r` (which holds w x h at its corner) once, adding a remainder of at least 8.
  void split(FreeRect* r, int32_t w, int32_t h);

  const std::vector<FreeRect>& freeRects() const { return free_; }
  int32_t usedRight() const { return usedRight_; }
  int32_t usedBottom() const { return usedBottom_; }
  int64_t usedArea() const { return int64_t{usedRight_} * usedBottom_; }

 private:
  void insertFree(int32_t x, int32_t y, int32_t w, int32_t h);

  std::vector<FreeRect> free_;
  int32_t width_ = 0;
  int32_t usedRight_ = 0, usedBottom_ = 0;
};

class GlyphAtlas;
class GlyphAtlasPage;

struct GlyphNode {
  GlyphAtlas* atlas = nullptr;
  textclassic::advanced::GlyphImage* image = nullptr;  // one reference held
  GlyphPageRect rect;
  GlyphAtlasPage* page = nullptr;
  bool needsUpload = false;
};

// The 8-bit texture sources of text (atlas pages and run textures): binding forwards to the owned texture.
class GlyphTextureSource : public GLTextureSource {
 public:
  bool bindSource(GLRenderer* renderer, int32_t unit, int32_t levelEstimate, int32_t smoothing) override;
  void unbindSource(GLRenderer* renderer, int32_t unit) override;
  uint32_t sourceKind() const override { return kSourceHasAlpha; }
  const GLTexture* texture() const { return texture_.get(); }

 protected:
  std::unique_ptr<GLTexture> texture_;
};

class GlyphAtlasPage final : public GlyphTextureSource {
 public:
  GlyphAtlasPage() = default;
  ~GlyphAtlasPage() override;

  void releaseTextures(GLRenderer* renderer, bool contextLost) override;
  int32_t sourceWidth() const override { return width_; }
  int32_t sourceHeight() const override { return height_; }

  // Appends the quad of `node` at `dest` (left, top, right, bottom) in `argb`.
  void appendQuad(const GlyphNode& node, const int32_t dest[4], uint32_t argb);
  // Gives the texture storage, uploads what needs it and draws the batch; false when storage failed.
  bool draw(GLRenderer* renderer, int32_t contentScale);

  const std::vector<GlyphNode*>& glyphs() const { return glyphs_; }
  int32_t quadCount() const { return quads_; }
  bool drawn() const { return drawn_; }
  const GlyphRectPacker& packer() const { return packer_; }

 private:
  friend class GlyphAtlas;
  void clearBatch();

  std::vector<GlyphNode*> glyphs_;  // by height, then width, descending
  GLRenderer* renderer_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  GlyphRectPacker packer_;
  std::vector<float> positions_, texCoords_;
  std::vector<uint32_t> colours_;
  std::vector<uint16_t> indices_;
  int32_t quads_ = 0;
  bool drawn_ = false;
};

class GlyphAtlas final : public GLResource {
 public:
  static constexpr int32_t kBuckets = 127;
  static constexpr int64_t kMergeAreaLimit = 131072;
  // The most pages the atlas keeps from one frame to the next: past them the end of the frame empties it
  // (text whose glyph images change every frame, say while it scales, would otherwise keep every image).
  static constexpr size_t kMaxPages = 8;

  explicit GlyphAtlas(GLResourceList* list = nullptr);
  ~GlyphAtlas() override;

  // Queues one quad of `image` at `dest` (left, top, right, bottom) in `argb`; images without pixels or
  // wider or higher than a page are ignored.
  void addGlyph(textclassic::advanced::GlyphImage* image, const int32_t dest[4], uint32_t argb);
  // Places the pending glyphs and draws every page, under a pure scale of `contentScale` (16.16).
  void flush(GLRenderer* renderer, int32_t contentScale = 0x10000);
  // Clears the pages' drawn marks, merges small pages after a layout change, and empties the atlas when it
  // holds more than kMaxPages pages.
  void endFrame();
  // Empties the table and deletes every page and node.
  void reset();

  void release() override { reset(); }
  bool restore() override { return true; }

  const std::vector<std::unique_ptr<GlyphAtlasPage>>& pages() const { return pages_; }
  int32_t pendingCount() const { return int32_t(pending_.size()); }
  bool layoutChanged() const { return layoutChanged_; }
  bool drawnThisFrame() const { return drawnThisFrame_; }
  int32_t glyphCount() const { return int32_t(table_.entryCount()); }

 private:
  struct PendingDraw {
    GlyphNode* node;
    int32_t dest[4];
    uint32_t argb;
  };
  GlyphNode* nodeFor(textclassic::advanced::GlyphImage* image);
  void dropNode(GlyphNode* node);
  bool place(GlyphNode* node);
  void mergePages(GlyphAtlasPage* target, GlyphAtlasPage* source);

  HashTable table_{kBuckets};  // glyph image -> node
  std::vector<PendingDraw> pending_;
  std::vector<std::unique_ptr<GlyphAtlasPage>> pages_;
  bool dirty_ = false;
  bool drawnThisFrame_ = false;
  bool layoutChanged_ = false;
};

}  // namespace coreplayer
