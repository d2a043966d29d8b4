// The View's life, its client, the IME client it holds and the sizes it reports; the display side is
// view_display.cpp's.
#include "natives/events/view/view.h"

#include "diag/telemetry.h"
#include "platform/host/settings/app_descriptor.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_pointer.h"
#include "player/movie/node/sobject.h"
#include "render/soft/window.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/rc_object.h"

namespace coreplayer {

// An exact root over one counted script object: the IME client or the Stage3D lives as long as the View
// names it.
class View::ObjectRoot : public QZgc::GCRoot {
 public:
  explicit ObjectRoot(QZgc::GC* gc) : GCRoot(gc, this, sizeof(ObjectRoot), kExactRoot) {}
  bool gcTrace(QZgc::GC* gc, size_t) override {
    gc->markItem(object);
    return false;
  }
  korvex::ScriptObject* object = nullptr;
};

void View::holdObject(std::unique_ptr<ObjectRoot>* root, korvex::ScriptObject* object) {
  if (!*root) {
    if (!object) return;
    *root = std::make_unique<ObjectRoot>(player_->gc);
  }
  korvex::ScriptObject* old = (*root)->object;
  if (old == object) return;
  QZgc::incrementRC(reinterpret_cast<uintptr_t>(object));
  (*root)->object = object;
  // The root may have been scanned already in this collection's marking.
  if (object && player_->gc->isMarking()) player_->gc->markItem(object);
  QZgc::decrementRC(reinterpret_cast<uintptr_t>(old));
}

korvex::ScriptObject* View::imeClient() const {
  return imeClient_ ? imeClient_->object : nullptr;
}

void View::setImeClient(korvex::ScriptObject* client) {
  holdObject(&imeClient_, client);
}

korvex::ScriptObject* View::getStage3D(int32_t index) const {
  return index == 0 && stage3D_ ? stage3D_->object : nullptr;
}

void View::setStage3D(int32_t index, korvex::ScriptObject* stage3D) {
  if (index != 0) return;
  korvex::ScriptObject* old = getStage3D(0);
  if (old && old != stage3D && releaseStage3DContext) releaseStage3DContext(old);
  holdObject(&stage3D_, stage3D);
}

View::View(CorePlayer* player, PlayerDisplayList* displayList)
    : player_(player),
      displayList_(displayList),
      renderMode_(player->renderMode()),
      client_(std::make_unique<DefaultViewClient>(this)) {
  displayList_->setView(this);
  if (auto* pointer = dynamic_cast<PlayerPointer*>(player_->pointerInput.get()))
    pointer->setScriptSide(&pointerSide_);
}

View::~View() {
  // A View that outlives its player has no display list left to detach from, nor a collector for its IME
  // client's root (whose client went with the collector's heap).
  if (!PlatformGlobals::isLivePlayer(player_)) {
    displayList_ = nullptr;
    if (imeClient_) imeClient_.release()->object = nullptr;
    if (stage3D_) stage3D_.release()->object = nullptr;
  }
  setImeClient(nullptr);
  imeClient_.reset();
  setStage3D(0, nullptr);
  stage3D_.reset();
  // The planes outlive the View: none may ask it for its geometry again. The StageVideos forget their
  // records, unless they went with the player's heap.
  const bool livePlayer = PlatformGlobals::isLivePlayer(player_);
  for (const auto& p : stageVideos_) {
    if (p->plane) p->plane->setPlacement(nullptr, -1);
    if (p->owner && livePlayer) p->owner->planeRecordGone();
  }
  // The client is not told: what it handed the context to may already be gone with the View's owner.
  destroying_ = true;
  dropDisplayContext();
  if (displayList_ && displayList_->view() == this) displayList_->setView(nullptr);
  if (displayList_) {
    auto* pointer = dynamic_cast<PlayerPointer*>(player_->pointerInput.get());
    if (pointer && pointer->scriptSide() == &pointerSide_) pointer->setScriptSide(nullptr);
  }
  client_.reset();
}

void View::setClient(std::unique_ptr<ViewClient> client) {
  client_.reset();
  client_ = client ? std::move(client) : std::make_unique<DefaultViewClient>(this);
  supportedOrientations_.reset();
}

const std::vector<std::string>& View::supportedOrientations() {
  if (!supportedOrientations_) supportedOrientations_ = client_->supportedOrientations();
  return *supportedOrientations_;
}

void View::finishImeComposition(bool flag) {
  if (imeStartPending) return;
  if (client_->hasIMEComposition(flag)) client_->cancelIMEComposition();
  // The composed text has no receiver before the text fields exist: a composition the client does not
  // confirm is dropped with its clauses.
  client_->commitIMEComposition(flag);
}

StageListeners* View::stageListeners() const {
  SObject* root = displayList_->root;
  auto* stage = root ? static_cast<korvex::ScriptObject*>(root->getScriptObject()) : nullptr;
  korvex::AvmCore* core = player_->avmCore ? player_->avmCore->scriptCore() : nullptr;
  if (!stage || !core) return nullptr;
  return static_cast<PlayerAvmCore*>(core)->stageListeners(stage);
}

int32_t View::touchListenerCount() const {
  StageListeners* listeners = stageListeners();
  return listeners ? listeners->touchListeners : 0;
}

int32_t View::gestureListenerCount() const {
  StageListeners* listeners = stageListeners();
  return listeners ? listeners->gestureListeners : 0;
}

// The event natives' View, made for the core player through its component factory.
std::unique_ptr<StageView> createStageView(CorePlayer* player, PlayerDisplayList* displayList) {
  return std::make_unique<View>(player, displayList);
}

::Telemetry* View::telemetry() const {
  return player_->telemetryObject();
}

int32_t View::orientationMode() const {
  return host::CTAppDescriptor::activeDescriptor().orientationMode();
}

SRECT View::bounds() const {
  int32_t word = 0;
  SRECT pixels;
  client_->viewPixelSize(&word, &pixels);
  return pixels;
}

MATRIX View::stageToViewMatrix() const {
  return displayList_->window()->deviceMatrix();
}

bool View::stageReadyToDraw() const {
  return displayList_->shownMovie() != nullptr;
}

int32_t View::renderScale() const {
  Window* window = displayList_->window();
  return window ? window->mainList().pixelScale() : 1;
}

void View::invalidateStageArea(const SRECT& area) {
  if (Window* window = displayList_->window()) window->mainList().invalidateRect(area, false);
}

void View::windowSize(int32_t* width, int32_t* height) const {
  SRECT configuration;
  client_->windowConfiguration(&configuration);
  *width = configuration.width();
  *height = configuration.height();
}

}  // namespace coreplayer
