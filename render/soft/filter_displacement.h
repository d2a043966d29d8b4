// The displacement map filter: one channel of a map bitmap moves each source pixel horizontally, another
// vertically (128 meaning no move); the displaced source is sampled with bilinear weights and positions
// outside it are wrapped, clamped, left undisplaced or given a colour, by mode.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/soft/bitmap_core.h"
#include "render/soft/filter_blur.h"

namespace coreplayer {

enum DisplacementMode : int32_t {
  kDisplaceWrap = 0,
  kDisplaceClamp = 1,
  kDisplaceIgnore = 2,
  kDisplaceColor = 3,
};
// "clamp", "color" and "ignore" in any ASCII case; anything else is wrap.
int32_t displacementModeFromName(std::string_view name);
// "wrap", "clamp", "ignore", "color", or "unknown" for another code.
const char* displacementModeName(int32_t mode);

// The script constructor's arguments as the natives converted them (the map already resolved to its core);
// a missing one keeps the default.
struct DisplacementArguments {
  SBitmapCore* map = nullptr;
  std::optional<int32_t> mapPointX, mapPointY, componentX, componentY;
  std::optional<double> scaleX, scaleY;
  std::optional<std::string> mode;
  std::optional<int32_t> color;
  std::optional<double> alpha;
};

class DisplacementMapFilterCore : public BitmapFilterCore {
 public:
  DisplacementMapFilterCore();
  ~DisplacementMapFilterCore() override;

  void setFromScript(const DisplacementArguments& a);
  // Replaces the map (counting a use of the new one and releasing the old) and forgets the scanned maximum.
  void setMap(SBitmapCore* newMap);
  SBitmapCore* map() const { return map_; }
  void copyFrom(const DisplacementMapFilterCore& other);
  // The largest displacement per axis found in the map, cached until the map or its pixels change.
  void scanMap() const;

  int32_t legacyKind() const override { return 36; }
  int32_t filterType() const override { return kFilterDisplacementMap; }
  const char* className() const override { return "vexil.filters.DisplacementMapFilter"; }
  bool growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t multiplier,
                  const FilterScale& scale) const override;
  bool apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
             const FilterScale& scale) override;
  // aux is the map canvas and auxRect the band's rectangle in it.
  bool applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
                 const FilterScale& scale, const void* aux, const SRECT* auxRect) override;
  std::unique_ptr<BitmapFilterCore> clone() const override;
  bool equals(const BitmapFilterCore& other) const override;

  int32_t mapPointX = 0;
  int32_t mapPointY = 0;
  int32_t componentX = 0;  // 1 red, 2 green, 4 blue, 8 alpha; anything else no displacement
  int32_t componentY = 0;
  float scaleX = 0;
  float scaleY = 0;
  int32_t mode = kDisplaceWrap;
  uint32_t color = 0;  // straight ARGB
  uint32_t colorPremultiplied = 0;
  mutable int32_t maxX = 0;
  mutable int32_t maxY = 0;
  mutable bool scanned = false;

 private:
  // Told by the map core of every pixel change, so that the scanned maximum is dropped.
  class MapWatch : public BitmapListener {
   public:
    explicit MapWatch(DisplacementMapFilterCore* owner) : owner_(owner) {}
    bool isBitmapDisplay() const override { return false; }
    SRECT& bitmapDirtyRect() override { return unused_; }
    void setDirty(uint32_t) override { owner_->scanned = false; }

   private:
    DisplacementMapFilterCore* owner_;
    SRECT unused_;
  };

  // The map canvas at the display scale: the map's own, or its scaled copy.
  Canvas* mapCanvas(const FilterScale& scale);

  SBitmapCore* map_ = nullptr;
  MapWatch watch_{this};
};

}  // namespace coreplayer
