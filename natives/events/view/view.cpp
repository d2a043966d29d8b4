// The View's life, its client, and the display side: making, resizing, dropping and presenting the display
// context, and the canvas the window's main list draws into.
#include "natives/events/view/view.h"

#include "diag/telemetry.h"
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

// An exact root over one counted script object: the IME client lives as long as the View names it.
class View::ImeClientRoot : public QZgc::GCRoot {
 public:
  explicit ImeClientRoot(QZgc::GC* gc) : GCRoot(gc, this, sizeof(ImeClientRoot), kExactRoot) {}
  bool gcTrace(QZgc::GC* gc, size_t) override {
    gc->markItem(client);
    return false;
  }
  korvex::ScriptObject* client = nullptr;
};

korvex::ScriptObject* View::imeClient() const {
  return imeClient_ ? imeClient_->client : nullptr;
}

void View::setImeClient(korvex::ScriptObject* client) {
  if (!imeClient_) {
    if (!client) return;
    imeClient_ = std::make_unique<ImeClientRoot>(player_->gc);
  }
  korvex::ScriptObject* old = imeClient_->client;
  if (old == client) return;
  QZgc::incrementRC(reinterpret_cast<uintptr_t>(client));
  imeClient_->client = client;
  // The root may have been scanned already in this collection's marking.
  if (client && player_->gc->isMarking()) player_->gc->markItem(client);
  QZgc::decrementRC(reinterpret_cast<uintptr_t>(old));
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
    if (imeClient_) imeClient_.release()->client = nullptr;
  }
  setImeClient(nullptr);
  imeClient_.reset();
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

SRECT View::bounds() const {
  int32_t word = 0;
  SRECT pixels;
  client_->viewPixelSize(&word, &pixels);
  return pixels;
}

MATRIX View::stageToViewMatrix() const {
  return displayList_->window()->deviceMatrix();
}

void View::windowSize(int32_t* width, int32_t* height) const {
  SRECT configuration;
  client_->windowConfiguration(&configuration);
  *width = configuration.width();
  *height = configuration.height();
}

bool View::attachStageCanvas() {
  Canvas* canvas = displayContext_ ? displayContext_->stageSurface() : nullptr;
  RenderTarget& main = displayList_->window()->mainList();
  if (main.canvas == canvas) return false;
  // The canvas stays the display context's: the list only borrows it.
  main.setCanvas(canvas);
  return true;
}

bool View::validateDisplay(int32_t) {
  SRECT configuration;
  client_->windowConfiguration(&configuration);
  const int32_t width = configuration.width();
  const int32_t height = configuration.height();
  if (!displayContext_) {
    if (!client_->canCreateDisplay() || width <= 0 || height <= 0) return false;
    std::unique_ptr<DisplayContext> made;
    {
      TelemetrySpanScope span(telemetry(), ".rend.display.create");
      made = client_->createDisplayContext(width, height);
    }
    if (!made) return false;
    {
      host::CriticalSectionLock hold(lock_);
      displayContext_ = std::move(made);
    }
    canvasReplaced_ |= attachStageCanvas();
    return true;
  }
  if (width <= 0 || height <= 0 || displayContext_->canFit(width, height)) return true;
  // The context replaces its canvas on the way and the old one goes: the window lets go of it first (a new
  // canvas may even come back at the old one's address, which a comparison would take for the same).
  displayList_->window()->mainList().setCanvas(nullptr);
  bool followed;
  {
    TelemetrySpanScope span(telemetry(), ".rend.display.resize");
    followed = displayContext_->configurationChanged(width, height);
  }
  if (!followed) {
    dropDisplayContext();
    return false;
  }
  displayContext_->setFlags(false, false);
  canvasReplaced_ |= attachStageCanvas();
  displayList_->window()->invalidateWholeStage();
  displayList_->resizeView(0);
  return true;
}

void View::dropDisplayContext() {
  std::unique_ptr<DisplayContext> old;
  {
    host::CriticalSectionLock hold(lock_);
    old = std::move(displayContext_);
  }
  canvasReplaced_ = false;
  if (old && client_ && !destroying_) client_->displayContextDropped(old.get());
  if (!old || !displayList_) return;
  // The window must not draw into the canvas that goes with the context.
  attachStageCanvas();
  displayList_->window()->invalidateWholeStage();
}

std::unique_ptr<Canvas> View::createCanvas(int32_t width, int32_t height, uint32_t format, int32_t flags) {
  if (displayContext_) return displayContext_->createCanvas(width, height, format, flags);
  if (flags & 0x100) return client_->createCanvas(width, height, format, flags);
  return nullptr;
}

void View::present() {
  validateDisplay();
  if (!displayContext_) return;
  if (canvasReplaced_) {
    canvasReplaced_ = false;
    displayList_->window()->render();
  }
  displayContext_->present();
}

}  // namespace coreplayer
