// The Stage natives of the stage's own settings: the owner check, the frame rate, scale mode, alignment,
// quality and size of the window the stage is the root of, the size of the screen it fills, and the answers
// of a platform without colour correction or mouse lock; the window's focus, the render request of
// `invalidate`, and the stage's own removeChildAt and swapChildrenAt, which refuse children the caller may
// not access. The window is the display list whose root node the stage object is bound to. The display state,
// the full-screen source rectangle and size, the orientation, the GPU mode and whether full screen is allowed
// are the device's answers, through the stage's platform services.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "media/video/natives/stage_video_object.h"
#include "natives/display/display_bridge.h"
#include "natives/display/stage_object.h"
#include "natives/events/view/view.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/stage_services.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/window.h"
#include "render/stage3d/natives/stage3d_glue.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kNullParameter = 2007;
constexpr int32_t kChildAccessViolation = 2047;
constexpr int32_t kFeatureNotAvailable = 3708;
constexpr double kMinFrameRate = 0.01, kMaxFrameRate = 1000;
constexpr const char* kScaleModes[] = {"showAll", "noBorder", "exactFit", "noScale"};

PlayerDisplayList* windowOf(StageObject* stage) {
  SObject* node = stage->node();
  return node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr;
}

PlayerDisplayList* screenWindowOf(StageObject* stage) {
  if (PlayerDisplayList* window = windowOf(stage)) return window;
  CorePlayer* player = coreOf(stage)->player();
  return player ? dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
}

// The window's view size in device pixels over the window's content scale, rounded; 0 x 0 without a view.
std::pair<uint32_t, uint32_t> screenSizeOf(StageObject* stage) {
  PlayerDisplayList* window = screenWindowOf(stage);
  StageView* view = window ? window->view() : nullptr;
  if (!view) return {0, 0};
  const SRECT b = view->bounds();
  auto scaled = [&](int32_t pixels) {
    return uint32_t(std::max(0L, std::lround(pixels / window->contentScale)));
  };
  return {scaled(b.xmax - b.xmin), scaled(b.ymax - b.ymin)};
}

// The device's full-screen size when its stage services answer it, else the window's screen.
std::pair<uint32_t, uint32_t> fullScreenSizeOf(StageObject* stage) {
  StageListeners* listeners = coreOf(stage)->stageListeners(stage);
  uint32_t width = 0, height = 0;
  if (listeners && listeners->services && listeners->services->fullScreenSize(&width, &height))
    return {width, height};
  return screenSizeOf(stage);
}

ScriptPlayer* rootMovieOf(StageObject* stage) {
  CorePlayer* player = coreOf(stage)->player();
  return player ? player->rootMovie() : nullptr;
}

[[noreturn]] void throwWith(korvex::ScriptObject* self, int32_t classIndex, int32_t code, const char* name) {
  PlayerAvmCore* core = coreOf(self);
  core->throwErrorWithArgs(self->toplevel()->builtinClass(classIndex), code,
                           {core->internConstantString(name)});
}

void relayout(PlayerDisplayList* window) {
  if (window && window->hasView()) window->resizeView(1);
}

// SecurityError 2047 naming the operation, the caller's URL and the child's, unless the caller may access
// the child.
void requireChildAccess(StageObject* stage, DisplayObject* child, const char* operation) {
  if (ContainerObject::callerMayAccess(child)) return;
  PlayerAvmCore* core = coreOf(stage);
  core->throwErrorWithArgs(
      stage->toplevel()->builtinClass(korvex::kSecurityErrorClassIndex), kChildAccessViolation,
      {core->internConstantString(operation),
       core->newStringUTF8Cstr(ContainerObject::callerUrl(core).c_str()),
       core->newStringUTF8Cstr(core->securityContextUrl(child->securityContext()).c_str())});
}

// The script object of the window's focus node; null without one or without its object.
DisplayObject* focusObjectOf(StageObject* stage) {
  PlayerDisplayList* window = windowOf(stage);
  SObject* focus = window ? window->focus : nullptr;
  return focus ? asDisplayObject(focus->getScriptObject()) : nullptr;
}

void assignFocus(StageObject* stage, InteractiveObject* object) {
  PlayerDisplayList* window = windowOf(stage);
  if (!window) return;
  SObject* node = object ? object->node() : nullptr;
  window->setFocus(node, nullptr);
}

// ---- the device's answers, through the stage's platform services (stage_services.h). A stage whose
// services were not made yet (before it is bound to its window) answers as a device without them: "normal",
// no rectangle, "unknown", false and null.

constexpr const char* kDisplayStates[] = {"normal", "fullScreen", "fullScreenInteractive"};

PlatformStageServices* servicesOf(StageObject* stage) {
  StageListeners* listeners = coreOf(stage)->stageListeners(stage);
  return listeners ? listeners->services.get() : nullptr;
}

[[noreturn]] void raise(StageObject* stage, int32_t classIndex, int32_t code, const char* argument) {
  PlayerAvmCore* core = coreOf(stage);
  if (argument)
    core->throwErrorWithArgs(stage->toplevel()->builtinClass(classIndex), code,
                             {core->internConstantString(argument)});
  core->throwErrorWithArgs(stage->toplevel()->builtinClass(classIndex), code, {});
}

std::string utf8(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void Stage_private_requireOwnerPermissions(StageObject* self) {
  StageObject::requireOwner(self);
}

double Stage_get_frameRate(StageObject* self) {
  ScriptPlayer* root = rootMovieOf(self);
  return root ? root->frameRate : 0;
}

void Stage_set_frameRate(StageObject* self, double value) {
  StageObject::requireOwner(self);
  ScriptPlayer* root = rootMovieOf(self);
  CorePlayer* player = coreOf(self)->player();
  if (!root || !player) return;
  const double rate = !(value > 0) ? kMinFrameRate : std::min(value, kMaxFrameRate);
  root->frameRate = rate;
  root->frameInterval = 1000 / rate;
  // The running frame timer takes the new delay.
  if (player->playing) {
    player->stopFrameTimer();
    player->restartFrameTimer();
  }
}

korvex::String* Stage_get_scaleMode(StageObject* self) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = windowOf(self);
  const uint32_t mode = window ? window->scaleMode() : kScaleShowAll;
  if (mode >= std::size(kScaleModes))
    throwWith(self, korvex::kArgumentErrorClassIndex, korvex::kInvalidEnumError, "scaleMode");
  return coreOf(self)->internConstantString(kScaleModes[mode]);
}

void Stage_set_scaleMode(StageObject* self, korvex::String* value) {
  StageObject::requireOwner(self);
  if (!value) throwWith(self, korvex::kTypeErrorClassIndex, kNullParameter, "scaleMode");
  uint32_t mode = 0;
  while (mode < std::size(kScaleModes) && !value->equalsLatin1(kScaleModes[mode])) mode++;
  if (mode == std::size(kScaleModes))
    throwWith(self, korvex::kArgumentErrorClassIndex, korvex::kInvalidEnumError, "scaleMode");
  PlayerDisplayList* window = windowOf(self);
  if (!window || window->scaleMode() == mode) return;
  window->setScaleMode(mode);
  relayout(window);
}

korvex::String* Stage_get_align(StageObject* self) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = windowOf(self);
  const uint32_t flags = window ? window->viewFlags : 0;
  std::string text;
  if (flags & kAlignTop) text += 'T';
  if (flags & kAlignBottom) text += 'B';
  if (flags & kAlignLeft) text += 'L';
  if (flags & kAlignRight) text += 'R';
  return coreOf(self)->newStringUTF8Cstr(text.c_str());
}

void Stage_set_align(StageObject* self, korvex::String* value) {
  StageObject::requireOwner(self);
  if (!value) throwWith(self, korvex::kTypeErrorClassIndex, kNullParameter, "align");
  uint32_t bits = 0;
  for (int32_t i = 0; i < value->length(); i++) {
    uint32_t c = value->charAt(i);
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == 'L') bits |= kAlignLeft;
    if (c == 'T') bits |= kAlignTop;
    if (c == 'R') bits |= kAlignRight;
    if (c == 'B') bits |= kAlignBottom;
  }
  PlayerDisplayList* window = windowOf(self);
  constexpr uint32_t kAlignMask = kAlignLeft | kAlignRight | kAlignTop | kAlignBottom;
  if (!window || (window->viewFlags & kAlignMask) == bits) return;
  window->viewFlags = (window->viewFlags & ~kAlignMask) | bits;
  relayout(window);
}

korvex::String* Stage_get_quality(StageObject* self) {
  StageObject::requireOwner(self);
  CorePlayer* player = coreOf(self)->player();
  const char* name = player ? player->qualityName() : nullptr;
  return name ? coreOf(self)->newStringUTF8Cstr(name) : nullptr;
}

void Stage_set_quality(StageObject* self, korvex::String* value) {
  StageObject::requireOwner(self);
  CorePlayer* player = coreOf(self)->player();
  if (!player || !value) return;
  korvex::StringUtf8Buffer name(value);
  player->setQualityByName(name.c_str());  // an unknown name changes nothing
}

int32_t Stage_get_stageWidth(StageObject* self) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = windowOf(self);
  if (!window) return 0;
  ScriptPlayer* root = rootMovieOf(self);
  if (window->stageWidth != 0 && root && root->getSwfVersion() > 9) return window->stageWidth;
  StageView* view = window->view();
  return view ? int32_t(std::lround((view->bounds().xmax - view->bounds().xmin) / window->contentScale)) : 0;
}

int32_t Stage_get_stageHeight(StageObject* self) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = windowOf(self);
  if (!window) return 0;
  ScriptPlayer* root = rootMovieOf(self);
  if (window->stageHeight != 0 && root && root->getSwfVersion() > 9) return window->stageHeight;
  StageView* view = window->view();
  return view ? int32_t(std::lround((view->bounds().ymax - view->bounds().ymin) / window->contentScale)) : 0;
}

// The screen the window fills, in pixels of the current orientation: the view's size in device pixels over
// the window's content scale, rounded; 0 without a view. Before the stage's node is attached to its window
// (the root movie's first frame) the player's main window answers.
uint32_t Stage_get_fullScreenWidth(StageObject* self) {
  return fullScreenSizeOf(self).first;
}

uint32_t Stage_get_fullScreenHeight(StageObject* self) {
  return fullScreenSizeOf(self).second;
}

void Stage_set_stageWidth(StageObject* self, int32_t value) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = windowOf(self);
  if (value <= 0 || !window || window->stageWidth == value) return;
  window->stageWidth = value;
  relayout(window);
}

void Stage_set_stageHeight(StageObject* self, int32_t value) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = windowOf(self);
  if (value <= 0 || !window || window->stageHeight == value) return;
  window->stageHeight = value;
  relayout(window);
}

// This platform has no colour correction and no mouse lock.
korvex::String* Stage_get_colorCorrection(StageObject*) {
  return nullptr;
}
void Stage_set_colorCorrection(StageObject*, korvex::String*) {}
korvex::String* Stage_get_colorCorrectionSupport(StageObject* self) {
  return coreOf(self)->internConstantString("notSupported");
}

bool Stage_get_mouseLock(StageObject* self) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = windowOf(self);
  StageView* view = window ? window->view() : nullptr;
  return view && view->isMouseLocked();
}

void Stage_set_mouseLock(StageObject* self, bool) {
  StageObject::requireOwner(self);
  PlayerAvmCore* core = coreOf(self);
  core->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kErrorClassIndex), kFeatureNotAvailable);
}

DisplayObject* Stage_removeChildAt(StageObject* self, int32_t index) {
  DisplayObject* child = self->childAt(index);
  if (!child) return nullptr;
  requireChildAccess(self, child, "Stage.removeChildAt");
  return DisplayObjectContainer_removeChildAt(self, index);
}

void Stage_swapChildrenAt(StageObject* self, int32_t index1, int32_t index2) {
  DisplayObject* first = self->childAt(index1);
  DisplayObject* second = self->childAt(index2);
  if (!first || !second) return;
  requireChildAccess(self, first, "Stage.swapChildrenAt");
  requireChildAccess(self, second, "Stage.swapChildrenAt");
  DisplayObjectContainer_swapChildrenAt(self, index1, index2);
}

// The caller's render request: the next render of the window sends "render" to the listeners whose
// security context and the caller's may access each other.
void Stage_invalidate(StageObject* self) {
  PlayerAvmCore* core = coreOf(self);
  PlayerCodeContext* running = currentCodeContext(core);
  QZgc::GCObject* caller = running ? running->securityContext() : nullptr;
  if (caller) core->stageListeners(self)->invalidate(caller);
}

InteractiveObject* Stage_get_focus(StageObject* self) {
  DisplayObject* focus = focusObjectOf(self);
  if (!focus || focus->hasFlag(DisplayObject::kHiddenFromScript) || !ContainerObject::callerMayAccess(focus))
    return nullptr;
  return dynamic_cast<InteractiveObject*>(focus);
}

void Stage_set_focus(StageObject* self, InteractiveObject* newFocus) {
  assignFocus(self, newFocus);
}

// The direction was checked against FocusDirection by the compiled member; the window's focus takes no
// direction.
void Stage_private__assignFocus(StageObject* self, InteractiveObject* objectToFocus, korvex::String*) {
  assignFocus(self, objectToFocus);
}

bool Stage_isFocusInaccessible(StageObject* self) {
  DisplayObject* focus = focusObjectOf(self);
  return focus && !ContainerObject::callerMayAccess(focus);
}

korvex::String* Stage_get_displayState(StageObject* self) {
  PlatformStageServices* services = servicesOf(self);
  const int32_t state = services ? services->displayState() : 0;
  return coreOf(self)->internConstantString(kDisplayStates[state >= 0 && state <= 2 ? state : 0]);
}

void Stage_set_displayState(StageObject* self, korvex::String* value) {
  if (!value) raise(self, korvex::kTypeErrorClassIndex, kNullParameter, "displayState");
  const std::string name = utf8(value);
  int32_t state = -1;
  for (int32_t i = 0; i < 3; i++)
    if (name == kDisplayStates[i]) state = i;
  if (state < 0) raise(self, korvex::kArgumentErrorClassIndex, korvex::kInvalidEnumError, "displayState");
  PlatformStageServices* services = servicesOf(self);
  const int32_t error = services     ? services->setDisplayState(state)
                        : state == 0 ? 0
                                     : PlatformStageServices::kFullScreenRefused;
  if (error == PlatformStageServices::kFullScreenRefused)
    raise(self, korvex::kSecurityErrorClassIndex, error, nullptr);
  if (error) raise(self, korvex::kErrorClassIndex, error, nullptr);
}

RectangleObject* Stage_get_fullScreenSourceRect(StageObject* self) {
  SRECT r;
  PlatformStageServices* services = servicesOf(self);
  if (!services || !services->fullScreenSourceRect(&r)) return nullptr;
  korvex::ClassClosure* cls =
      static_cast<PlayerToplevel*>(self->toplevel())->platformClass(scripts_platform_ids::kClass_Rectangle);
  return cls ? scripts_platform::geom::newInstanceOf(
                   cls, {double(r.xmin), double(r.ymin), double(r.xmax - r.xmin), double(r.ymax - r.ymin)})
             : nullptr;
}

void Stage_set_fullScreenSourceRect(StageObject* self, RectangleObject* value) {
  PlatformStageServices* services = servicesOf(self);
  if (!services) return;
  const double* f = value ? scripts_platform::geom::fields(value) : nullptr;
  if (!f || f[2] < 0 || f[3] < 0) {
    services->setFullScreenSourceRect(nullptr);
    return;
  }
  const SRECT r{int32_t(f[0]), int32_t(f[0] + f[2]), int32_t(f[1]), int32_t(f[1] + f[3])};
  services->setFullScreenSourceRect(&r);
}

korvex::String* Stage_get_orientation(StageObject* self) {
  PlatformStageServices* services = servicesOf(self);
  return coreOf(self)->newStringUTF8Cstr(services ? services->orientation().c_str() : "unknown");
}

void Stage_private_set__orientation(StageObject* self, korvex::String* value) {
  if (PlatformStageServices* services = servicesOf(self); services && value)
    services->setOrientation(utf8(value));
}

void Stage_private_set__aspectRatio(StageObject* self, korvex::String* value) {
  if (PlatformStageServices* services = servicesOf(self); services && value)
    services->setAspectRatio(utf8(value));
}

korvex::String* Stage_get_deviceOrientation(StageObject* self) {
  PlatformStageServices* services = servicesOf(self);
  return coreOf(self)->newStringUTF8Cstr(services ? services->deviceOrientation().c_str() : "unknown");
}

bool Stage_get_autoOrients(StageObject* self) {
  PlatformStageServices* services = servicesOf(self);
  return services && services->autoOrients();
}

void Stage_private_setAutoOrients(StageObject* self, bool value) {
  if (PlatformStageServices* services = servicesOf(self)) services->setAutoOrients(value);
}

korvex::ObjectVectorObject* Stage_get_supportedOrientations(StageObject* self) {
  std::vector<std::string> names;
  PlatformStageServices* services = servicesOf(self);
  if (!services || !services->supportedOrientations(&names)) return nullptr;
  korvex::Toplevel* toplevel = self->toplevel();
  auto* vector = static_cast<korvex::ObjectVectorObject*>(
      korvex::VectorClass::newVector(toplevel, toplevel->stringClass(), uint32_t(names.size())));
  for (uint32_t i = 0; i < names.size(); i++)
    vector->setUintProperty(i, coreOf(self)->newStringUTF8Cstr(names[i].c_str())->toAtom());
  return vector;
}

// The stage's vectors, made on the first read and cached in its services, so every read answers the same
// object. The stage videos are one StageVideo for each plane record of the stage's View, each shown through
// the stage's node and linked to its record; a stage without services has none. The Stage3D layers are a
// fixed vector with one Stage3D of the stage per layer the services offer, each made by the 3D natives where
// they are linked and given its stage and slot.
korvex::ObjectVectorObject* Stage_get_stageVideos(StageObject* self) {
  auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  PlatformStageServices* services = servicesOf(self);
  if (services && services->stageVideos)
    return static_cast<korvex::ObjectVectorObject*>(services->stageVideos.get());
  const int32_t count = services ? std::max(services->stageVideoCount(), 0) : 0;
  auto* vector = static_cast<korvex::ObjectVectorObject*>(korvex::VectorClass::newVector(
      toplevel, toplevel->platformClass(scripts_platform_ids::kClass_StageVideo), 0));
  View* view = nullptr;
  if (auto* list = services ? dynamic_cast<PlayerDisplayList*>(services->window()) : nullptr)
    view = dynamic_cast<View*>(list->view());
  uint32_t made = 0;
  for (int32_t i = 0; i < count && &createStageVideoForPlane; i++)
    if (StageVideoObject* stageVideo = createStageVideoForPlane(toplevel, self->node(), view, i))
      vector->setUintProperty(made++, stageVideo->toAtom());
  if (services) services->stageVideos = vector;
  return vector;
}

korvex::ObjectVectorObject* Stage_get_stage3Ds(StageObject* self) {
  auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  PlatformStageServices* services = servicesOf(self);
  if (services && services->stage3Ds)
    return static_cast<korvex::ObjectVectorObject*>(services->stage3Ds.get());
  korvex::ClassClosure* stage3D = toplevel->platformClass(scripts_platform_ids::kClass_Stage3D);
  const int32_t count = services ? std::max(services->stage3DCount(), 0) : 0;
  auto* vector = static_cast<korvex::ObjectVectorObject*>(
      korvex::VectorClass::newVector(toplevel, stage3D, uint32_t(count)));
  View* view = nullptr;
  if (auto* list = services ? dynamic_cast<PlayerDisplayList*>(services->window()) : nullptr)
    view = dynamic_cast<View*>(list->view());
  for (int32_t i = 0; i < count; i++) {
    korvex::ScriptObject* layer = &createStage3DObject
                                      ? createStage3DObject(stage3D, self, i, view)
                                      : korvex::createInstanceOf<EventDispatcherObject>(stage3D);
    vector->setUintProperty(uint32_t(i), layer->toAtom());
  }
  vector->setFixed(true);
  if (services) services->stage3Ds = vector;
  return vector;
}

bool Stage_get_wmodeGPU(StageObject* self) {
  PlatformStageServices* services = servicesOf(self);
  return services && services->gpuMode();
}

bool Stage_get_allowsFullScreen(StageObject* self) {
  PlatformStageServices* services = servicesOf(self);
  return services && services->allowsFullScreen();
}

bool Stage_static_get_supportsOrientationChange(StageClass* self) {
  PlatformStageServices* services = self->orientationServices();
  return services && services->supportsOrientationChange();
}

// The window's background colour as stored: the setter forces its alpha byte to 0xFF, so the colour always
// applies (priority -1, over the movie's own background tag).
uint32_t Stage_get_color(StageObject* self) {
  PlayerDisplayList* window = screenWindowOf(self);
  return window && window->window() ? window->window()->backgroundColor() : 0xFFFFFFFFu;
}

void Stage_set_color(StageObject* self, uint32_t color) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = screenWindowOf(self);
  if (window && window->window()) window->window()->setBackgroundColor(color | 0xFF000000u, -1);
}

bool Stage_get_stageFocusRect(StageObject* self) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = screenWindowOf(self);
  return !window || window->showFocusRect;
}

void Stage_set_stageFocusRect(StageObject* self, bool on) {
  StageObject::requireOwner(self);
  if (PlayerDisplayList* window = screenWindowOf(self)) window->showFocusRect = on;
}

bool Stage_get_showDefaultContextMenu(StageObject* self) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = screenWindowOf(self);
  return !window || window->showMenu;
}

// A change goes to the host as its "showmenu" command, which keeps the window's flag.
void Stage_set_showDefaultContextMenu(StageObject* self, bool value) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = screenWindowOf(self);
  CorePlayer* player = coreOf(self)->player();
  if (!window || window->showMenu == value) return;
  window->showMenu = value;
  if (player) player->handleFSCommand("FSCommand:showmenu", value ? "true" : "false");
}

// The area the soft keyboard covers, in view pixels; (0, 0, 0, 0) while it is hidden.
RectangleObject* Stage_get_softKeyboardRect(StageObject* self) {
  PlayerDisplayList* window = screenWindowOf(self);
  const SRECT r = window ? window->softKeyboardRect : SRECT{};
  korvex::ClassClosure* cls =
      static_cast<PlayerToplevel*>(self->toplevel())->platformClass(scripts_platform_ids::kClass_Rectangle);
  if (!cls) return nullptr;
  if (r.isEmpty()) return scripts_platform::geom::newInstanceOf(cls, {0, 0, 0, 0});
  return scripts_platform::geom::newInstanceOf(
      cls, {double(r.xmin), double(r.ymin), double(r.xmax - r.xmin), double(r.ymax - r.ymin)});
}

bool Stage_get_allowsFullScreenInteractive(StageObject* self) {
  CorePlayer* player = coreOf(self)->player();
  return player && player->isFullScreenInteractiveAllowed();
}

double Stage_get_contentsScaleFactor(StageObject* self) {
  PlayerDisplayList* window = screenWindowOf(self);
  return window ? window->contentScale : 1.0;
}

double Stage_get_browserZoomFactor(StageObject* self) {
  PlayerDisplayList* window = screenWindowOf(self);
  return window ? window->zoomFactor : 1.0;
}

// The display driver's description: only while the player's debugger is enabled (null otherwise);
// Error 2099 while the view has no display context yet, Error 3699 when the context describes no driver.
korvex::String* Stage_get_displayContextInfo(StageObject* self) {
  constexpr int32_t kNotSufficientlyLoaded = 2099, kOperationFailed = 3699;
  CorePlayer* player = coreOf(self)->player();
  if (!player || !player->debuggerEnabled()) return nullptr;
  PlayerDisplayList* window = screenWindowOf(self);
  StageView* view = window ? window->view() : nullptr;
  if (!view || !view->hasDisplayContext())
    raise(self, korvex::kErrorClassIndex, kNotSufficientlyLoaded, nullptr);
  std::string description;
  if (!view->displayDriverInfo(&description))
    raise(self, korvex::kErrorClassIndex, kOperationFailed, nullptr);
  return coreOf(self)->newStringUTF8Cstr(description.c_str());
}

// The view's platform flag; it changes only where the display context lets scripts switch vsync.
bool Stage_get_vsyncEnabled(StageObject* self) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = screenWindowOf(self);
  StageView* view = window ? window->view() : nullptr;
  return view && view->platformFlag();
}

void Stage_set_vsyncEnabled(StageObject* self, bool on) {
  StageObject::requireOwner(self);
  PlayerDisplayList* window = screenWindowOf(self);
  StageView* view = window ? window->view() : nullptr;
  if (view && view->vsyncControlAvailable()) view->setPlatformFlag(on);
}

}  // namespace scripts_platform::natives
