// The BitmapData and Bitmap objects (bitmap_objects.h): the player's bitmap host (player_bitmap_host.h), the
// fill bitmap the renderer reads a core's pixels through, the reference a Bitmap's character holds, and the
// binding of a BitmapData to the Bitmap that shows it.
#include "natives/display/bitmap_objects.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "natives/display/node_construction.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/bitmap_reference.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_bitmap_host.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/place_object.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/raster_pixels.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kInvalidBitmapData = 2015;
constexpr int32_t kNotABitmapCharacter = 2079;
constexpr int32_t kOutOfMemory = 1000;

PlayerAvmCore* bitmapOwnerCore(korvex::ScriptObject* object) {
  return static_cast<PlayerAvmCore*>(object->core());
}

}  // namespace

BitmapCoreHost* bitmapHostOf(PlayerAvmCore* core) {
  return playerBitmapHost(core ? core->player() : nullptr);
}

BitmapBits* movieImageBits(BitmapObject* bitmap) {
  BitmapDataObject* data = bitmap ? bitmap->bitmapData() : nullptr;
  SBitmapCore* core = data ? data->bitmapCore() : nullptr;
  return core ? movieBitsOfImage(core->sharedImage()) : nullptr;
}

// ---- BitmapData

BitmapDataObject::BitmapDataObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

BitmapDataObject::~BitmapDataObject() {
  if (SBitmapCore* c = core_) {
    core_ = nullptr;
    c->setMemoryCharged(false);
    c->updateMemoryCharge();
    c->removeListener(nullptr);
  }
}

void BitmapDataObject::throwInvalid(BitmapDataObject* object) {
  object->toplevel()->throwArgumentError(kInvalidBitmapData);
}

void BitmapDataObject::attachCore(SBitmapCore* core) {
  if (SBitmapCore* old = core_) {
    core_ = nullptr;
    old->setMemoryCharged(false);
    old->updateMemoryCharge();
    old->removeListener(nullptr);
  }
  core_ = core;
  if (core) {
    core->setMemoryCharged(true);
    core->updateMemoryCharge();
  }
}

BitmapDataObject* BitmapDataObject::wrapCore(korvex::ClassClosure* cls, SBitmapCore* core) {
  auto* made = static_cast<BitmapDataObject*>(korvex::createInstanceOf<BitmapDataObject>(cls));
  made->attachCore(core);
  return made;
}

BitmapDataObject* BitmapDataObject::cloneOf(PlayerToplevel* toplevel, SBitmapCore& source) {
  auto* cls = toplevel->platformClass(scripts_platform_ids::kClass_BitmapData);
  korvex::Atom argv[3] = {cls->toAtom(), korvex::intToAtom(1), korvex::intToAtom(1)};
  auto* made = reinterpret_cast<BitmapDataObject*>(korvex::atomPointer(cls->construct(2, argv)));
  SBitmapCore* copy = SBitmapCore::create(bitmapHostOf(static_cast<PlayerAvmCore*>(toplevel->core())));
  copy->initClone(source, true);
  if (!copy->isValid()) {
    copy->removeListener(nullptr);
    return nullptr;
  }
  made->attachCore(copy);
  return made;
}

BitmapDataObject* BitmapDataObject::ofMovieBitmap(PlayerToplevel* toplevel,
                                                  std::shared_ptr<FillBitmap> pixels) {
  auto* cls = toplevel->platformClass(scripts_platform_ids::kClass_BitmapData);
  korvex::Atom argv[3] = {cls->toAtom(), korvex::intToAtom(1), korvex::intToAtom(1)};
  auto* made = reinterpret_cast<BitmapDataObject*>(korvex::atomPointer(cls->construct(2, argv)));
  SBitmapCore* shared = SBitmapCore::create(bitmapHostOf(static_cast<PlayerAvmCore*>(toplevel->core())));
  shared->initFromImage(shareMovieBitmap(std::move(pixels)));
  made->attachCore(shared);
  return made;
}

SRECT BitmapDataObject::boundsRect() const {
  const int32_t w = core_ ? core_->getWidth() : 0, h = core_ ? core_->getHeight() : 0;
  return {std::min(0, w), std::max(0, w), std::min(0, h), std::max(0, h)};
}

size_t BitmapDataObject::bytesUsed() const {
  size_t own = EventDispatcherObject::bytesUsed();
  if (!core_) return own;
  if (core_->chargedBytes()) return own + size_t(core_->chargedBytes());
  return own;
}

// ---- Bitmap

BitmapObject::BitmapObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : DisplayObject(vtable, delegate) {
  SObject* placed = node();
  if (placed && placed->kind() != kPlacedBitmapChar) {
    leaveNode(this);
    toplevel()->throwTypeError(kNotABitmapCharacter);
  }
  if (placed) {
    // A linked class whose constructor fails leaves the node without a script object.
    leaveNodeIfThrows(this, core(), [&] { adoptPlacedBitmap(); });
    return;
  }
  // A class linked to a library bitmap shows that bitmap's pixels.
  auto* top = static_cast<PlayerToplevel*>(toplevel());
  const CharacterDef* linked = top->characterOfClass(traits(), -1);
  if (!linked) return;
  if (linked->kind != kBitmapChar) toplevel()->throwTypeError(kNotABitmapCharacter);
  BitmapDataObject* data = BitmapDataObject::ofMovieBitmap(top, movieBitmapLookup(linked, nullptr));
  CorePlayer* player = bitmapOwnerCore(this)->player();
  if (!data->bitmapCore()->isValid() || (player && player->aborted)) {
    data->attachCore(nullptr);
    toplevel()->throwError(kOutOfMemory);
  }
  setBitmapData(data);
}

void BitmapObject::adoptPlacedBitmap() {
  SObject* n = node();
  const CharacterDef* def = n ? n->character() : nullptr;
  if (!def || def->kind != kPlacedBitmapChar || ScriptBitmapImage::of(n)) return;
  const auto* placed = static_cast<const PlacedImage*>(def->kindData.bitmap.image);
  std::shared_ptr<FillBitmap> pixels = placed ? placed->pixels : nullptr;
  auto* top = static_cast<PlayerToplevel*>(toplevel());
  BitmapDataObject* data = nullptr;
  if (korvex::ClassClosure* cls =
          placed && placed->definition ? top->symbolClassOfCharacter(placed->definition) : nullptr) {
    korvex::Atom argv[3] = {cls->toAtom(), korvex::intToAtom(1), korvex::intToAtom(1)};
    korvex::Atom made = cls->construct(2, argv);
    korvex::ClassClosure* bitmapDataClass = top->platformClass(scripts_platform_ids::kClass_BitmapData);
    made = toplevel()->coerce(made, bitmapDataClass->ivtable()->traits());
    data = reinterpret_cast<BitmapDataObject*>(korvex::atomPointer(made));
  }
  if (!data) data = BitmapDataObject::ofMovieBitmap(top, std::move(pixels));
  setBitmapData(data);
}

BitmapObject::~BitmapObject() {
  bitmapData_ = nullptr;
}

void BitmapObject::setBitmapData(BitmapDataObject* value) {
  if (value && !value->bitmapCore()) toplevel()->throwArgumentError(kInvalidBitmapData);
  bitmapData_ = value;
  constructedWithData_ = constructedWithData_ || value;
  SObject* n = node();
  // A placed bitmap's node shows the bitmap data from now on.
  ScriptBitmapImage* image = ScriptBitmapImage::adopt(n);
  if (n && !image) return;

  SBitmapCore* core = value ? value->bitmapCore() : nullptr;
  if (!core) {
    // An empty core, its only user the reference below.
    core = SBitmapCore::create(bitmapHostOf(bitmapOwnerCore(this)));
    core->initEmpty();
  }
  const int32_t w = core->getWidth(), h = core->getHeight();
  const SRECT bounds{std::min(0, w) * 20, std::max(0, w) * 20, std::min(0, h) * 20, std::max(0, h) * 20};
  if (image) {
    CharacterDef* def = n->character();
    def->bounds = def->renderBounds = bounds;
    image->show(core, def);
    n->setDirty(SObject::kChanged);
    return;
  }
  ScriptPlayer* movie = static_cast<PlayerToplevel*>(toplevel())->currentScriptPlayerOrThrow();
  void* memory = QZgc::systemAlloc(sizeof(CharacterDef), 1 | 2);
  if (!memory) toplevel()->throwMemoryError(1000);
  auto* def = new (memory) CharacterDef;
  def->init(movie, kPlacedBitmapId, kPlacedBitmapChar, 0);
  def->flags |= CharacterDef::kStandalone;
  def->bounds = def->renderBounds = bounds;
  auto* placedImage = new ScriptBitmapImage(nullptr);
  def->kindData.bitmap.image = static_cast<PlacedImage*>(placedImage);
  def->kindData.bitmap.releaseImage = &ScriptBitmapImage::release;
  placedImage->show(core, def);
  SObject* made = bitmapOwnerCore(this)->createNodeForScriptObject(this, def, nullptr);
  if (!made) {
    freeSynthesizedCharacter(def);
    toplevel()->throwMemoryError(1000);
  }
  placedImage->setNode(made);
  setSObject(made);
}

bool BitmapObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  DisplayObject::gcTrace(gc, cursor);
  bitmapData_.trace(gc);
  return false;
}

}  // namespace coreplayer
