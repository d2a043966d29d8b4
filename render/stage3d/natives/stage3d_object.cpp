// The Stage3D natives and the creation step. Requests are checked in the order content sees their errors
// (the listener first, then the arguments, then the pending request), and a request is only recorded here:
// the device is asked for on a later play tick (the platform player makes it), and every failure of that
// step reaches the content as the "error" event 3702, never as an exception.
#include "render/stage3d/natives/stage3d_object.h"

#include <algorithm>
#include <cmath>

#include "diag/telemetry/player/player_telemetry.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/view/view.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "render/soft/window.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/natives/stage3d_records.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/error_messages.h"
#include "vm/lib/vector_object.h"

namespace coreplayer {

namespace {

// The running content's flags with its player mask; without a code context the core's default record and
// the newest version's mask.
PlayerCompatibilityFlags runningCompatibility(korvex::AvmCore* core) {
  if (PlayerCodeContext* running = currentCodeContext(core)) return running->compatibilityFlags();
  PlayerCompatibilityFlags flags =
      PlayerAvmCore::newCompatibilityFlags(int32_t(korvex::CompatibilityFlags::kNewestVersion));
  flags.vm = core->currentCompatibilityFlags();
  return flags;
}

bool sameCompatibility(const PlayerCompatibilityFlags& a, const PlayerCompatibilityFlags& b) {
  return a.vm.bits() == b.vm.bits() && a.vm.stage3DSwitches() == b.vm.stage3DSwitches() &&
         a.playerMask == b.playerMask;
}

const PlayerToplevel::EnumEntry kStage3DRenderModes[] = {
    {"auto", kStage3DModeAuto},           {"software", kStage3DModeSoftware},
    {"opengl", kStage3DModeOpenGL},       {"directx9", kStage3DModeDirectX9},
    {"directx10", kStage3DModeDirectX10}, {"opengles2", kStage3DModeOpenGLES2},
    {"empty", kStage3DModeEmpty},         {nullptr, 0},
};

const PlayerToplevel::EnumEntry kStage3DProfiles[] = {
    {"baselineConstrained", kProfileBaselineConstrained},
    {"baseline", kProfileBaseline},
    {"baselineExtended", kProfileBaselineExtended},
    {"standardConstrained", kProfileStandardConstrained},
    {"standard", kProfileStandard},
    {"standardExtended", kProfileStandardExtended},
    {"enhanced", kProfileEnhanced},
    {nullptr, 0},
};

constexpr int32_t kIndexOutOfBoundsId = 2006;
constexpr int32_t kInvalidArgumentId = 1508;
constexpr int32_t kNoCreateListenerId = 3688;
constexpr int32_t kCouldNotCreateRendererId = 3685;
constexpr int32_t kContextNotAvailableId = 3702;
constexpr int32_t kConstrainedBoundsId = 3723;

PlayerToplevel* stage3DToplevel(Stage3DObject* self) {
  return static_cast<PlayerToplevel*>(self->toplevel());
}

}  // namespace

int32_t stage3DProfileMinimumVersion(int32_t profile) {
  static constexpr int32_t kMinimum[] = {0, 0, 30, 42, 38, 44, 62};
  return profile >= 0 && profile < 7 ? kMinimum[profile] : 0;
}

int32_t negotiateStage3DProfile(uint32_t profileSet, int32_t highest) {
  if (highest < kProfileBaselineConstrained || highest > kProfileEnhanced) return -1;
  const uint32_t remaining = profileSet & ((2u << highest) - 1);
  if (remaining == 0) return -1;
  int32_t profile = kProfileEnhanced;
  while (!(remaining & (1u << profile))) profile--;
  return profile;
}

Stage3DObject::Stage3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

namespace {

// One listener for every player: it keeps no state, so a player may name it for as long as it lives.
class Stage3DIdleListener final : public PlayerEventListener {
 public:
  void idle(CorePlayer* player) override {
    auto* list = dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get());
    serviceStage3D(list ? dynamic_cast<View*>(list->view()) : nullptr);
  }
};

Stage3DIdleListener stage3DIdleListener;

// The View's hook: the context of a Stage3D leaving its slot, or whose display context goes.
void releaseContextOf(korvex::ScriptObject* stage3D) {
  static_cast<Stage3DObject*>(stage3D)->disposeContext();
}

}  // namespace

korvex::ScriptObject* createStage3DObject(korvex::ClassClosure* cls, korvex::ScriptObject* stage,
                                          int32_t index, View* view) {
  View::releaseStage3DContext = releaseContextOf;
  auto* object = static_cast<Stage3DObject*>(korvex::createInstanceOf<Stage3DObject>(cls));
  object->setStage(stage, index);
  if (view) {
    view->setStage3D(index, object);
    CorePlayer* player = view->player();
    const auto& listeners = player->eventListeners;
    if (std::find(listeners.begin(), listeners.end(), &stage3DIdleListener) == listeners.end())
      player->addEventListener(&stage3DIdleListener);
  }
  return object;
}

View* Stage3DObject::view() const {
  CorePlayer* player = static_cast<PlayerAvmCore*>(core())->player();
  auto* list = player ? dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
  return list ? dynamic_cast<View*>(list->view()) : nullptr;
}

void serviceStage3D(View* view) {
  if (!view) return;
  if (auto* stage3D = static_cast<Stage3DObject*>(view->getStage3D(0))) stage3D->serviceCreation(view);
}

bool Stage3DObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  stage_.trace(gc);
  context_.trace(gc);
  return false;
}

void Stage3DObject::setStage(korvex::ScriptObject* stage, int32_t index) {
  stage_ = stage;
  index_ = index;
}

int32_t Stage3DObject::applicationVersion() const {
  CorePlayer* player = static_cast<PlayerAvmCore*>(core())->player();
  return player ? player->maxSwfVersion : 0;
}

void Stage3DObject::checkCreateListener() {
  if (!hasListenersFor(core()->internStringLatin1("context3DCreate"), false))
    toplevel()->throwArgumentError(kNoCreateListenerId);
}

void Stage3DObject::requestContext3D(korvex::String* renderMode, korvex::String* profile) {
  checkCreateListener();
  PlayerToplevel* top = stage3DToplevel(this);
  const int32_t mode = top->enumValueOrThrow(kStage3DRenderModes, "renderMode", renderMode);
  const int32_t level =
      profile ? top->enumValueOrThrow(kStage3DProfiles, "profile", profile) : int32_t(kProfileBaseline);
  if (stage3DProfileMinimumVersion(level) > applicationVersion())
    static_cast<PlayerAvmCore*>(core())->throwErrorWithArgs(
        top->builtinClass(korvex::kArgumentErrorClassIndex), korvex::kInvalidEnumError,
        {core()->newStringUTF8Cstr("profile")});
  // This platform has one Stage3D, so the checks against the first slot's live context never apply.
  const PlayerCompatibilityFlags flags = runningCompatibility(core());
  if (!requestPending_) {
    requestedRenderMode_ = mode;
    requestedProfile_ = level;
    requestingCompatibility_ = flags;
    requestPending_ = true;
    disposeContext();
  } else if (mode != requestedRenderMode_ || level != requestedProfile_ || !requestingCompatibility_ ||
             !sameCompatibility(flags, *requestingCompatibility_)) {
    toplevel()->throwArgumentError(kCouldNotCreateRendererId);
  }
  retryCount_ = 0;
  profileSet_ = 0;
  Stage3DRecords records = stage3DRecordsOf(this);
  if (records.on())
    records.send(Stage3DCall::kRequestContext3D, {diag::TlmRecordValue::uint32(uint32_t(mode)),
                                                  diag::TlmRecordValue::uint32(uint32_t(level))});
}

void Stage3DObject::requestMatchingProfiles(korvex::ObjectVectorObject* profiles) {
  // The request's values change only once it is accepted: a refused call leaves a pending request as it
  // was asked for.
  if (requestPending_) toplevel()->throwArgumentError(kCouldNotCreateRendererId);
  checkCreateListener();
  if (!profiles) toplevel()->throwArgumentErrorName(kInvalidArgumentId, "profiles");
  PlayerToplevel* top = stage3DToplevel(this);
  const int32_t version = applicationVersion();
  uint32_t set = 0;
  for (uint32_t i = 0, n = profiles->getLengthProperty(); i < n; i++) {
    korvex::String* name = core()->atomToStringOrNull(profiles->getUintProperty(i));
    const int32_t level = top->enumValueOrThrow(kStage3DProfiles, "profile", name);
    if (level <= kProfileBaseline || version >= stage3DProfileMinimumVersion(level)) set |= 1u << level;
  }
  if (set == 0)
    static_cast<PlayerAvmCore*>(core())->throwErrorWithArgs(
        top->builtinClass(korvex::kArgumentErrorClassIndex), korvex::kInvalidEnumError,
        {core()->newStringUTF8Cstr("profiles")});
  requestedRenderMode_ = kStage3DModeAuto;
  requestedProfile_ = -1;
  profileSet_ = set;
  requestingCompatibility_ = runningCompatibility(core());
  requestPending_ = true;
  disposeContext();
  retryCount_ = 0;
}

void Stage3DObject::disposeContext() {
  if (Context3DObject* live = context_.get()) {
    context_ = nullptr;
    live->dispose(true);
  }
}

int32_t Stage3DObject::effectiveRenderMode(const View* view) const {
  if (!view->hardwareAllowed) return kStage3DModeSoftware;
  const uint32_t viewMode = view->renderMode();
  return viewMode == kRenderGpu || viewMode == kRenderDirect ? requestedRenderMode_
                                                             : int32_t(kStage3DModeSoftware);
}

void Stage3DObject::serviceCreation(View* view) {
  if (!view) return;
  if (requestPending_) {
    bool retry = false;
    const int32_t profile = profileSet_ ? int32_t(kProfileNone) : requestedProfile_;
    Device3D* made =
        view->player()->createStage3DDevice(view, effectiveRenderMode(view), profile, index_, &retry);
    if (retry) {
      delete made;
      retryCount_++;
      return;
    }
    retryCount_ = 0;
    if (!made || !createContext(made)) failCreation();
  }
  if (Context3DObject* live = context_.get()) live->pollAsyncUploads();
  if (Context3DObject* live = context_.get()) live->serviceVideoTextures();
}

bool Stage3DObject::createContext(Device3D* made) {
  std::unique_ptr<Device3D> device(made);
  if (!device->initialize()) return false;
  if (profileSet_) {
    const int32_t chosen = negotiateStage3DProfile(profileSet_, device->profile());
    if (chosen < 0) return false;
    device->setNegotiatedProfile(chosen);
  }
  auto* top = static_cast<PlayerToplevel*>(toplevel());
  auto* context = static_cast<Context3DObject*>(
      korvex::createInstanceOf<Context3DObject>(top->platformClass(scripts_platform_ids::kClass_Context3D)));
  const PlayerCompatibilityFlags flags =
      requestingCompatibility_ ? *requestingCompatibility_ : runningCompatibility(core());
  context->attach(std::move(device), this, flags);
  context_ = context;
  requestPending_ = false;
  dispatchSimpleEvent(this, core()->internStringLatin1("context3DCreate"), false, false);
  updateBounds();
  return true;
}

void Stage3DObject::presentToView(Device3D* device, bool firstPresent) {
  Context3DObject* live = context_.get();
  if (!device || !live || live->backBufferWidth() == 0 || live->backBufferHeight() == 0) return;
  if (live->disposeIfLost()) return;
  if (!visible_) return;
  // A device that cannot show its frame itself has no software composition here: the frame stays on the
  // device until the script reads it back.
  presentedDirectly_ = device->presentToWindow(nullptr);
  (void)firstPresent;
}

void Stage3DObject::onContextDisposed(Context3DObject* context, bool recreate) {
  if (context_.get() == context) context_ = nullptr;
  updateBounds();
  if (recreate && hasListenersFor(core()->internStringLatin1("context3DCreate"), false)) {
    requestPending_ = true;
    retryCount_ = 0;
  }
}

void Stage3DObject::failCreation() {
  requestPending_ = false;
  dispatchErrorEventById(core()->internStringLatin1("error"), false, false, kContextNotAvailableId);
}

void Stage3DObject::setPosition(double* field, double value) {
  if (value == *field) return;
  if (std::isnan(value) || value < -8192 || value > 8191) toplevel()->throwArgumentError(kIndexOutOfBoundsId);
  *field = value;
  updateBounds();
  checkConstrainedBounds();
}

void Stage3DObject::setX(double value) {
  setPosition(&x_, value);
}
void Stage3DObject::setY(double value) {
  setPosition(&y_, value);
}

void Stage3DObject::setVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  updateBounds();
  checkConstrainedBounds();
}

namespace {

// A coordinate that marks "no rectangle".
constexpr double kNoBounds = 134217727.0;

bool holdsRectangle(const Stage3DObject::Bounds& b) {
  return b.left != kNoBounds && b.top != kNoBounds && b.right != kNoBounds && b.bottom != kNoBounds &&
         b.left <= b.right && b.top <= b.bottom;
}

// The stage in its own pixels, which x and y are given in.
Stage3DObject::Bounds stageBoundsOf(const PlayerDisplayList* list) {
  return {0, 0, list ? double(list->stageWidth) : 0, list ? double(list->stageHeight) : 0};
}

}  // namespace

bool Stage3DObject::constrainedBounds() const {
  Context3DObject* live = context_.get();
  const PlayerCompatibilityFlags* flags = requestingCompatibility();
  return live && !live->disposed() && live->device()->profile() == kProfileBaselineConstrained && flags &&
         flags->vm.has(korvex::CompatibilityFlags::kConstrainedBounds);
}

void Stage3DObject::updateBounds() {
  // Without a live, configured context the layer covers no area: its rectangle is the position alone.
  Bounds next{x_, y_, x_, y_};
  Context3DObject* live = context_.get();
  View* v = view();
  PlayerDisplayList* list = v ? v->displayList() : nullptr;
  const Bounds stage = stageBoundsOf(list);
  const bool constrained = constrainedBounds();
  if (visible_ && live && live->configured() && !live->disposed()) {
    // The requested size in the window's scale; a back buffer scaled otherwise than the window covers its
    // own size times the ratio of the two scales.
    next.right = x_ + live->backBufferRequest()->width;
    next.bottom = y_ + live->backBufferRequest()->height;
    if (list && list->window()) {
      const ContentScale& window = list->window()->contentScale[0];
      if (ContentScale::factorsDiffer(window, live->scale())) {
        const double f = double(window.product) / live->scale().product;
        next.right = x_ + f * live->backBufferWidth();
        next.bottom = y_ + f * live->backBufferHeight();
      }
    }
  }
  requested_ = next;
  const Bounds& requested = requested_;
  // A constrained layer is clipped to the stage (no rectangle where nothing of it is left).
  if (constrained && (std::lround(x_) < stage.left || stage.right < next.right ||
                      std::lround(y_) < stage.top || stage.bottom < next.bottom)) {
    next = Bounds{std::max(stage.left, x_), std::max(stage.top, y_), std::min(stage.right, next.right),
                  std::min(stage.bottom, next.bottom)};
    if (!holdsRectangle(requested) || next.left >= next.right || next.top >= next.bottom)
      next = Bounds{kNoBounds, kNoBounds, kNoBounds, kNoBounds};
  }
  // The layer's area in view pixels: the bounds times the window's scale.
  const double k = list && list->window() ? double(list->window()->contentScale[0].product) : 1.0;
  const bool hasArea = holdsRectangle(next);
  SRECT area{int32_t(std::lround(k * next.left)), int32_t(std::lround(k * next.right)),
             int32_t(std::lround(k * next.top)), int32_t(std::lround(k * next.bottom))};
  const bool covers = hasArea && area.xmin < area.xmax && area.ymin < area.ymax;
  if (!covers) area.setEmpty();
  if (next != bounds_) {
    // The old and the new area are drawn again: the background's hole moves with the layer.
    if (list && list->window()) {
      list->window()->stage3DHole = area;
      list->window()->invalidateWholeStage();
    }
    bounds_ = next;
  }
  if (live && !live->disposed()) {
    if (covers)
      live->device()->placeLayer(area.xmin, area.ymin, area.xmax, area.ymax);
    else
      live->device()->placeLayer(0, 0, 0, 0);
  }
}

void Stage3DObject::checkConstrainedBounds() {
  if (!constrainedBounds() || !visible_ || !holdsRectangle(requested_)) return;
  View* v = view();
  const Bounds stage = stageBoundsOf(v ? v->displayList() : nullptr);
  const Bounds& requested = requested_;
  // A constrained layer that the stage does not contain is refused, with what was asked for and the stage.
  if ((std::lround(requested.left) < stage.left || std::lround(requested.top) < stage.top ||
       std::lround(requested.right) > stage.right || std::lround(requested.bottom) > stage.bottom)) {
    auto* avm = static_cast<PlayerAvmCore*>(core());
    const auto number = [&](double d) { return avm->intToString(int32_t(std::lround(d))); };
    avm->throwErrorWithArgs(
        toplevel()->builtinClass(korvex::kErrorClassIndex), kConstrainedBoundsId,
        {number(requested.left), number(requested.top), number(requested.right), number(requested.bottom),
         number(stage.left), number(stage.top), number(stage.right), number(stage.bottom)});
  }
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

Context3DObject* Stage3D_get_context3D(Stage3DObject* self) {
  return self->context();
}

void Stage3D_requestContext3D(Stage3DObject* self, korvex::String* renderMode, korvex::String* profile) {
  self->requestContext3D(renderMode, profile);
}

void Stage3D_requestContext3DMatchingProfiles(Stage3DObject* self, korvex::ObjectVectorObject* profiles) {
  self->requestMatchingProfiles(profiles);
}

double Stage3D_get_x(Stage3DObject* self) {
  return self->x();
}
void Stage3D_set_x(Stage3DObject* self, double value) {
  self->setX(value);
}
double Stage3D_get_y(Stage3DObject* self) {
  return self->y();
}
void Stage3D_set_y(Stage3DObject* self, double value) {
  self->setY(value);
}
bool Stage3D_get_visible(Stage3DObject* self) {
  return self->visible();
}
void Stage3D_set_visible(Stage3DObject* self, bool value) {
  self->setVisible(value);
}

}  // namespace scripts_platform::natives
