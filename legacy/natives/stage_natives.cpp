// Class 666, the old stage object: the scale mode and alignment of the stage window's view flags, the stage
// size, the show-menu flag, the display state, the full-screen source rectangle and the full-screen size. The
// stage window is the window of the calling clip, else the player's main window. Writers act only for content
// that may access the root movie; a changed scale mode or alignment re-lays out the view.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "legacy/natives/display_arguments.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyStageClass = 666;

enum StageMethod : uint64_t {
  kGetScaleMode = 1,
  kSetScaleMode = 2,
  kGetAlign = 3,
  kSetAlign = 4,
  kGetWidth = 5,
  kGetHeight = 7,
  kGetShowsMenu = 9,
  kSetShowsMenu = 10,
  kGetDisplayState = 11,
  kSetDisplayState = 12,
  kGetFullScreenSourceRect = 100,
  kSetFullScreenSourceRect = 101,
  kGetFullScreenWidth = 102,
  kGetFullScreenHeight = 104,
  kGetSurfaceCapability = 106,
};

constexpr uint32_t kAlignMask = kAlignLeft | kAlignRight | kAlignTop | kAlignBottom;
constexpr const char* kScaleModeNames[] = {"showAll", "noBorder", "exactFit", "noScale"};
constexpr const char* kRectangleMembers[] = {"x", "y", "width", "height"};
// Re-layout after a scale-mode or alignment change: the view updates its surfaces.
constexpr int kRelayoutKind = 2;

bool isWriter(uint64_t index) {
  switch (index) {
    case kSetScaleMode:
    case kSetAlign:
    case kSetShowsMenu:
    case kSetDisplayState:
    case kSetFullScreenSourceRect:
    case 6:
    case 8:
    case 103:
    case 105:
    case 107:
      return true;
    default:
      return false;
  }
}

// The first argument's text (a new C string, QZgc::systemFree), null when there is none or it does not
// convert.
char* firstText(LegacyBridge& bridge, const NativeCallInfo& call) {
  return call.argc >= 1 ? bridge.atomToCString(call.args[0]) : nullptr;
}

uint32_t scaleModeNamed(const char* text) {
  for (uint32_t mode = kScaleNoBorder; mode <= kScaleNoScale; mode++)
    if (strcasecmp(text, kScaleModeNames[mode]) == 0) return mode;
  return kScaleShowAll;
}

uint32_t alignmentOf(const char* text) {
  uint32_t bits = 0;
  for (const char* c = text; *c; c++) {
    switch (*c) {
      case 'L':
      case 'l':
        bits |= kAlignLeft;
        break;
      case 'T':
      case 't':
        bits |= kAlignTop;
        break;
      case 'R':
      case 'r':
        bits |= kAlignRight;
        break;
      case 'B':
      case 'b':
        bits |= kAlignBottom;
        break;
      default:
        break;
    }
  }
  return bits;
}

// The rectangle of a snapshot of "x", "y", "width" and "height"; empty when it does not convert or is
// inverted.
SRECT sourceRectOf(LegacyBridge& bridge, ScriptAtom snapshot) {
  ScriptObject* o = atomObject(snapshot);
  if (!o) return SRECT{};
  int64_t v[4];
  for (int i = 0; i < 4; i++) {
    ScriptAtom m = kUndefinedValue;
    if (!bridge.getPropertyByName(o, kRectangleMembers[i], &m, 0, nullptr)) return SRECT{};
    v[i] = bridge.atomToInt(m);
  }
  const int64_t left = v[0], top = v[1], right = left + v[2], bottom = top + v[3];
  if (left > right || top > bottom || right > INT32_MAX || bottom > INT32_MAX) return SRECT{};
  return SRECT{int32_t(left), int32_t(right), int32_t(top), int32_t(bottom)};
}

// The view's size in pixels of the window's content scale, in the view's orientation mode: 0 answers it
// turned, 1 the longer side as the width, 2 the shorter; false without a view or in another mode.
bool fullScreenSize(PlayerDisplayList* window, int32_t* width, int32_t* height) {
  StageView* view = window->view();
  if (!view) return false;
  const SRECT b = view->bounds();
  const double scale = window->contentScale > 0 ? window->contentScale : 1.0;
  const auto w = int32_t(std::lround((int64_t{b.xmax} - b.xmin) / scale));
  const auto h = int32_t(std::lround((int64_t{b.ymax} - b.ymin) / scale));
  switch (view->orientationMode()) {
    case 0:
      *width = h;
      *height = w;
      return true;
    case 1:
      *width = std::max(w, h);
      *height = std::min(w, h);
      return true;
    case 2:
      *width = std::min(w, h);
      *height = std::max(w, h);
      return true;
    default:
      return false;
  }
}

}  // namespace

void legacyStageNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  CorePlayer* player = call.player;
  ScriptAtom* args = callArguments(call);
  if (call.index == kSetFullScreenSourceRect && call.argc >= 1 && atomKind(args[0]) == kKindObject)
    bridge->rectToArray(&args[0]);
  PlayerDisplayList* window = callWindow(call);
  if (!window) return;
  if (isWriter(call.index) && !mayAccessRootContext(player)) return;
  switch (call.index) {
    case kGetScaleMode: {
      const uint32_t mode = window->scaleMode();
      call.result = textValue(*bridge, player, mode <= kScaleNoScale ? kScaleModeNames[mode] : "");
      return;
    }
    case kSetScaleMode: {
      char* text = firstText(*bridge, call);
      if (!text) return;
      const uint32_t mode = scaleModeNamed(text);
      QZgc::systemFree(text);
      if (mode == window->scaleMode()) return;
      window->setScaleMode(mode);
      window->resizeView(kRelayoutKind);
      return;
    }
    case kGetAlign: {
      const uint32_t f = window->viewFlags;
      std::string text;
      if (f & kAlignLeft) text += 'L';
      if (f & kAlignTop) text += 'T';
      if (f & kAlignRight) text += 'R';
      if (f & kAlignBottom) text += 'B';
      call.result = newTextValue(player, text.c_str());
      return;
    }
    case kSetAlign: {
      char* text = firstText(*bridge, call);
      if (!text) return;
      const uint32_t bits = alignmentOf(text);
      QZgc::systemFree(text);
      if (bits == (window->viewFlags & kAlignMask)) return;
      window->viewFlags = (window->viewFlags & ~kAlignMask) | bits;
      window->resizeView(kRelayoutKind);
      return;
    }
    case kGetWidth:
      call.result = bridge->numberToAtom(double(window->stageWidth));
      return;
    case kGetHeight:
      call.result = bridge->numberToAtom(double(window->stageHeight));
      return;
    case kGetShowsMenu:
      call.result = window->showMenu ? kTrueValue : kFalseValue;
      return;
    case kSetShowsMenu: {
      if (call.argc < 1) return;
      const bool on = bridge->atomToBoolean(args[0]);
      if (on == window->showMenu) return;
      window->showMenu = on;
      player->handleFSCommand("FSCommand:showmenu", on ? "true" : "false");
      return;
    }
    case kGetDisplayState:
      if (window->view())
        call.result = textValue(*bridge, player, window->view()->isFullScreen() ? "fullScreen" : "normal");
      return;
    case kSetDisplayState:
      // The platform's full-screen switch has no effect on this platform: there is nothing to call.
      return;
    case kGetFullScreenSourceRect: {
      const SRECT& r = player->fullScreenSourceRect;
      if (r.isEmpty()) {
        call.result = kNullValue;
        return;
      }
      ScriptObject* out = bridge->createScriptObject();
      const std::pair<const char*, int32_t> members[] = {
          {"xMin", r.xmin}, {"xMax", r.xmax}, {"yMin", r.ymin}, {"yMax", r.ymax}};
      for (const auto& [name, value] : members)
        out->setSlot(player->internName(name), bridge->numberToAtom(double(value)), 0);
      call.result = objectAtom(out);
      return;
    }
    case kSetFullScreenSourceRect:
      if (call.argc < 1 || (window->view() && window->view()->isFullScreen())) return;
      player->setFullScreenSourceRect(sourceRectOf(*bridge, args[0]));
      return;
    case kGetFullScreenWidth:
    case kGetFullScreenHeight: {
      int32_t width = 0, height = 0;
      if (fullScreenSize(window, &width, &height))
        call.result = bridge->numberToAtom(double(call.index == kGetFullScreenWidth ? width : height));
      return;
    }
    case kGetSurfaceCapability:
      // The software surface of this platform offers no compositor.
      call.result = kFalseValue;
      return;
    default:
      return;
  }
}

namespace {
const bool stageRegistered = registerLegacyNativeClass(kLegacyStageClass, &legacyStageNative);
}  // namespace

}  // namespace coreplayer
