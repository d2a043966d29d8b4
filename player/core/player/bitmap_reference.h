// The references through which display-list nodes use bitmap cores, for the bitmap natives of both script
// engines. The image of a script bitmap's character (kind 12, owned by its node): the reference to the core
// it shows (one use of the core, pixel snapping and smoothing) and the listener that turns the core's change
// notifications into changes of the node; the renderer finds it as the character's placed image. A bitmap
// fill's reference, and the shared image over a movie bitmap's pixels that a core made from a library
// bitmap reads until its first write.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "player/core/player/movie_images.h"
#include "player/movie/draw/drawing_list.h"
#include "render/soft/bitmap_display.h"
#include "render/soft/raster_color.h"

namespace coreplayer {

class BitmapBits;
class FillBitmap;
class SObject;
class SharedBitmapImage;
struct CharacterDef;

// A shared image over a movie bitmap's pixels (a definition's or a placed bitmap's fill bitmap), decoded
// when first read, for SBitmapCore::initFromImage, which takes it over; null for an empty fill.
SharedBitmapImage* shareMovieBitmap(std::shared_ptr<FillBitmap> pixels);
// The image bits behind a shared image that shareMovieBitmap made; null for any other image.
BitmapBits* movieBitsOfImage(SharedBitmapImage* image);

class ScriptBitmapImage final : public PlacedImage, public BitmapListener {
 public:
  explicit ScriptBitmapImage(SObject* node);
  ~ScriptBitmapImage() override;
  ScriptBitmapImage(const ScriptBitmapImage&) = delete;
  ScriptBitmapImage& operator=(const ScriptBitmapImage&) = delete;

  // Shows core from now on with snapping "auto" and no smoothing; the core shown before is released. A core
  // sharing a movie bitmap is shown through that bitmap's own pixels until it takes pixels of its own.
  void show(SBitmapCore* core, const CharacterDef* character);
  void setNode(SObject* node) { node_ = node; }
  BitmapDisplayState& state() { return state_; }

  // The character's image release (the node frees its character).
  static void release(void* image);
  // The image of a script Bitmap's node; null for any other node.
  static ScriptBitmapImage* of(const SObject* node);
  // Gives a node of a placed bitmap (kind 12) a script image in place of the one the timeline attached,
  // which is released; the node's own script image when it has one, null for any other node.
  static ScriptBitmapImage* adopt(SObject* node);

  // ---- BitmapListener
  bool isBitmapDisplay() const override { return true; }
  SRECT& bitmapDirtyRect() override { return state_.dirty; }
  void setDirty(uint32_t flag) override;

 private:
  void releaseCore();

  SObject* node_;
  BitmapDisplayState state_;
  bool showsShared_ = false;  // pixels are the movie bitmap's the core still shares
};

// A bitmap fill's use of a core: the core stays while a drawing record names the fill, and the fill reads
// the core's pixels as they are at each draw (a disposed core shows nothing).
class BitmapFillReference final : public ScriptFillPixels, public BitmapListener, public DrawBitmapUsers {
 public:
  explicit BitmapFillReference(SBitmapCore* core);
  ~BitmapFillReference() override;
  BitmapFillReference(const BitmapFillReference&) = delete;
  BitmapFillReference& operator=(const BitmapFillReference&) = delete;

  SBitmapCore* core() const { return state_.core; }
  std::shared_ptr<FillBitmap> fillPixels() const override { return pixels_; }

  // ---- BitmapListener: a change of the pixels redraws every node that draws with the fill.
  bool isBitmapDisplay() const override { return false; }
  SRECT& bitmapDirtyRect() override { return state_.dirty; }
  void setDirty(uint32_t) override;

  // ---- DrawBitmapUsers
  void addUser(SObject* node) override { users_.insert(node); }
  void removeUser(SObject* node) override;

 private:
  BitmapDisplayState state_;
  std::shared_ptr<FillBitmap> pixels_;
  // The nodes whose drawing lists hold a record of this fill, once per record.
  std::unordered_multiset<SObject*> users_;
};

}  // namespace coreplayer
