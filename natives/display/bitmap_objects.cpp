// The BitmapData and Bitmap objects (bitmap_objects.h): the player's bitmap host, the fill bitmap the
// renderer reads a core's pixels through, the reference a Bitmap's character holds, and the binding of a
// BitmapData to the Bitmap that shows it.
#include "natives/display/bitmap_objects.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "natives/display/bitmap_reference.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/place_object.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_fill.h"
#include "vm/core/toplevel.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kInvalidBitmapData = 2015;
constexpr int kBitmapMemoryKind = 1;

PlayerAvmCore* bitmapOwnerCore(korvex::ScriptObject* object) {
  return static_cast<PlayerAvmCore*>(object->core());
}

// The player is asked only while its code makes a core; the memory account goes to the collector, which
// outlives the player and finalizes the objects that release the last cores.
class PlayerBitmapHost final : public BitmapCoreHost {
 public:
  PlayerBitmapHost(CorePlayer* player, QZgc::GC* gc) : player_(player), gc_(gc) {}
  int32_t contentVersion() const override { return player_->contentVersion(); }
  CanvasFactory* canvasFactory() override {
    auto* list = dynamic_cast<PlayerDisplayList*>(player_->mainDisplayList.get());
    return list ? list->surfaceCanvases() : nullptr;
  }
  void signalExternalAlloc(uint64_t bytes) override {
    if (gc_) gc_->signalExternalAlloc(size_t(bytes), kBitmapMemoryKind);
  }
  void signalExternalFree(uint64_t bytes) override {
    if (gc_) gc_->signalExternalFree(size_t(bytes), kBitmapMemoryKind);
  }

 private:
  CorePlayer* player_;
  QZgc::GC* gc_;
};

}  // namespace

BitmapCoreHost* bitmapHostOf(PlayerAvmCore* core) {
  CorePlayer* player = core ? core->player() : nullptr;
  if (!player) return nullptr;
  static std::mutex lock;
  static std::map<std::pair<CorePlayer*, QZgc::GC*>, std::unique_ptr<PlayerBitmapHost>> hosts;
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<PlayerBitmapHost>& host = hosts[{player, player->gc}];
  if (!host) host = std::make_unique<PlayerBitmapHost>(player, player->gc);
  return host.get();
}

// ---- the reference of a Bitmap's character

namespace {

// A core's pixels as the bitmap fills read them: the rows are looked up at every lock, so a disposed core
// shows nothing. No reduced level is kept: the pixels change under it.
class CoreFillBitmap final : public FillBitmap {
 public:
  explicit CoreFillBitmap(SBitmapCore& core)
      : FillBitmap(kPremultiplied32, core.getWidth(), core.getHeight(), core.rowStride() * 4,
                   reinterpret_cast<const uint8_t*>(core.pixels()), core.transparent()),
        core_(core) {
    setNoLevels(true);
  }

 protected:
  bool acquirePixels() override {
    setPixels(reinterpret_cast<const uint8_t*>(core_.pixels()));
    return hasPixels();
  }

 private:
  SBitmapCore& core_;
};

}  // namespace

ScriptBitmapImage::ScriptBitmapImage(SObject* node) : node_(node) {}

ScriptBitmapImage::~ScriptBitmapImage() {
  releaseCore();
}

void ScriptBitmapImage::show(SBitmapCore* core, const CharacterDef* character) {
  releaseCore();
  core->ensureOwnPixels();
  state_.init(core, this, character);
  display = &state_;
  pixels = std::make_shared<CoreFillBitmap>(*core);
}

void ScriptBitmapImage::releaseCore() {
  pixels.reset();
  display = nullptr;
  state_.release();
  state_.core = nullptr;
}

void ScriptBitmapImage::setDirty(uint32_t flag) {
  if (node_) node_->setDirty(flag);
}

void ScriptBitmapImage::release(void* image) {
  delete static_cast<ScriptBitmapImage*>(static_cast<PlacedImage*>(image));
}

ScriptBitmapImage* ScriptBitmapImage::of(const SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kPlacedBitmapChar || !def->kindData.bitmap.image ||
      def->kindData.bitmap.releaseImage != &ScriptBitmapImage::release)
    return nullptr;
  return static_cast<ScriptBitmapImage*>(static_cast<PlacedImage*>(def->kindData.bitmap.image));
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

void BitmapDataObject::checkValid(BitmapDataObject* object, bool sync) {
  SBitmapCore* c = object ? object->core_ : nullptr;
  if (c && sync) c->ensureOwnPixels();
  if (!c || !c->isValid() || (sync && !c->pixels()))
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
    if (placed->getScriptObject() == this) placed->setScriptObject(nullptr);
    setNodeLink(nullptr);
    toplevel()->throwTypeError(2079);
  }
}

BitmapObject::~BitmapObject() {
  bitmapData_ = nullptr;
}

void BitmapObject::setBitmapData(BitmapDataObject* value) {
  if (value && !value->bitmapCore()) toplevel()->throwArgumentError(kInvalidBitmapData);
  bitmapData_ = value;
  constructedWithData_ = constructedWithData_ || value;
  SObject* n = node();
  ScriptBitmapImage* image = ScriptBitmapImage::of(n);
  // A timeline bitmap keeps showing its own pixels.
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
