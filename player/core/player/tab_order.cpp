// Keyboard navigation on a display list: the tab order (explicit tab indices, else reading order by the
// key xmin / 3 + ymin * 2), the arrow moves to the nearest node in a direction, pressing the focused button,
// the button focus highlight, and focus saving when the application or the window goes inactive.
#include <algorithm>
#include <cmath>

#include "legacy/object/script_atom.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

constexpr int32_t kKindButton = 2;
constexpr int32_t kKindSprite = 6;
constexpr int32_t kKindEditText = 9;
constexpr int32_t kKindMovieClip = 97;
constexpr int32_t kKindMovieClip2 = 98;

int32_t readingKey(const SRECT& r) {
  return r.xmin / 3 + r.ymin * 2;
}

bool rangesMeet(int32_t amin, int32_t amax, int32_t bmin, int32_t bmax) {
  return amin <= bmax && bmin <= amax;
}

int32_t gap(int32_t amin, int32_t amax, int32_t bmin, int32_t bmax) {
  if (amax < bmin) return bmin - amax;
  if (bmax < amin) return amin - bmax;
  return 0;
}

}  // namespace

int PlayerDisplayList::legacyFlag(SObject* node, const char* property) {
  NodeHost* host = node ? nodeHostOf(node) : nullptr;
  const uint64_t value = host ? node->getAvm1PropertyValue(property) : kUndefinedValue;
  if (value == kUndefinedValue) return -1;
  return host->atomToBoolean(value) ? 1 : 0;
}

bool PlayerDisplayList::isTabEnabled(SObject* node, int32_t* tabIndex) {
  if (tabIndex) *tabIndex = node == root ? -1 : node->tabIndex();
  const int32_t kind = node->kind();
  if (kind == kKindButton || (kind == kKindEditText && !isReadOnlyText(node)) || node->actsAsButton())
    return legacyFlag(node, "tabEnabled") != 0;
  if (kind == kKindSprite || kind == kKindMovieClip) {
    if (player_->contentVersion() >= 10 && isTextLine(node)) return true;
    const int set = legacyFlag(node, "tabEnabled");
    if (set != -1) return set != 0;
    return node->tabIndex() != -1;
  }
  return false;
}

void PlayerDisplayList::collectTabCandidates(SObject* parent, std::vector<TabEntry>* out,
                                             bool* explicitMode) {
  for (SObject* child = parent->firstChild(); child; child = child->nextSibling()) {
    if (!*explicitMode && child->tabIndex() != -1) {
      // One tab index anywhere makes the order explicit: nodes without one leave it.
      *explicitMode = true;
      out->clear();
    }
    if (!(child->flags & SObject::kVisible)) continue;
    if (isTabEnabled(child, nullptr) && (!*explicitMode || child->tabIndex() != -1))
      out->push_back(TabEntry{child, {}, 0});
    bool descend = true;
    switch (child->kind()) {
      case kKindButton:
        descend = false;
        break;
      case kKindSprite:
      case kKindMovieClip:
      case kKindMovieClip2:
        descend = legacyFlag(child, "tabChildren") != 0;
        break;
      default:
        break;
    }
    if (descend) collectTabCandidates(child, out, explicitMode);
  }
}

std::vector<TabEntry> PlayerDisplayList::buildTabList() {
  std::vector<TabEntry> list;
  bool explicitMode = false;
  if (root) collectTabCandidates(root, &list, &explicitMode);
  for (TabEntry& e : list) {
    e.bounds = stageBoundsOf(e.node);
    const int32_t index = e.node->tabIndex();
    e.key = index != -1 ? index : readingKey(e.bounds);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const TabEntry& a, const TabEntry& b) { return a.key < b.key; });
  if (explicitMode)
    for (size_t i = 0; i < list.size(); i++) list[i].key = static_cast<int32_t>(i);
  return list;
}

void PlayerDisplayList::tabNavigate(bool backwards, int32_t* edge) {
  if (edge) *edge = 0;
  const int32_t version = player_->contentVersion();
  if (textFocus) {
    focus = textFocus;
    focusBounds = stageBoundsOf(textFocus);
  }
  int32_t a = -1;
  if (version >= 9) {
    const int32_t s = view() ? view()->twipsPerPixel() : 20;
    a = -(10 * s) / 3 - 20 * s;
  }
  if (focus) a = focus->tabIndex() != -1 ? focus->tabIndex() : readingKey(focusBounds);
  if (version <= 8) setButtonFocus(nullptr, false, kFocusByKey);
  std::vector<TabEntry> list = buildTabList();
  const int32_t n = static_cast<int32_t>(list.size());
  if (n == 0) {
    focus = nullptr;
    if (edge) *edge = backwards ? -1 : 1;
    if (version >= 9 && !sendFocusChange(nullptr, kFocusByKey, player_->lastKey.keyCode()))
      setButtonFocus(nullptr, false, kFocusByKey);
    return;
  }
  if (focus && focus->tabIndex() != -1) {
    for (int32_t i = 0; i < n; i++)
      if (list[i].node == focus) a = list[i].key;
  }
  bool reachedEdge = false;
  int32_t c = -1;
  if (!backwards) {
    for (int32_t i = 0; i < n && c < 0; i++)
      if (list[i].key > a) c = i;
    if (c < 0) {
      c = 0;
      reachedEdge = edge != nullptr;
    }
    if (!reachedEdge && list[c].node == focus) {
      c++;
      if (c >= n) {
        c = 0;
        reachedEdge = edge != nullptr;
      }
    }
    if (reachedEdge) *edge = 1;
  } else {
    for (int32_t i = n - 1; i >= 0 && c < 0; i--)
      if (list[i].key < a) c = i;
    if (c < 0) {
      c = n - 1;
      reachedEdge = edge != nullptr;
    }
    if (!reachedEdge && list[c].node == focus) {
      c--;
      if (c < 0) {
        c = n - 1;
        reachedEdge = edge != nullptr;
      }
    }
    if (reachedEdge) *edge = -1;
  }
  if (version >= 9) {
    if (sendFocusChange(list[c].node, kFocusByKey, player_->lastKey.keyCode())) {
      if (edge) *edge = 0;
      return;
    }
    setButtonFocus(nullptr, false, kFocusByKey);
  }
  if (reachedEdge) return;
  focus = list[c].node;
  focusBounds = list[c].bounds;
  moveKeyboardFocus(focus, kFocusByKey, nullptr);
}

void PlayerDisplayList::arrowNavigate(int32_t direction) {
  const int32_t version = player_->contentVersion();
  if (version <= 8) setButtonFocus(nullptr, false, kFocusByKey);
  const SRECT f = focusBounds;
  std::vector<TabEntry> list;
  bool explicitMode = false;
  if (root) collectTabCandidates(root, &list, &explicitMode);
  const TabEntry* best = nullptr;
  SRECT bestBounds;
  for (TabEntry& e : list) {
    if (e.node == focus) continue;
    const SRECT r = stageBoundsOf(e.node);
    bool qualifies = false;
    switch (direction) {
      case 0:
        qualifies = r.ymax < f.ymax || r.ymax < f.ymin;
        break;
      case 1:
        qualifies = f.ymax < r.ymin || f.ymax < r.ymax;
        break;
      case 2:
        qualifies = f.xmax < r.xmax || f.xmax < r.xmin;
        break;
      case 3:
        qualifies = r.xmin < f.xmin || r.xmax < f.xmin;
        break;
      default:
        return;
    }
    if (!qualifies) continue;
    bool better = !best;
    if (best) {
      const bool vertical = direction <= 1;
      const bool newOverlaps =
          vertical ? rangesMeet(f.xmin, f.xmax, r.xmin, r.xmax) : rangesMeet(f.ymin, f.ymax, r.ymin, r.ymax);
      const bool bestOverlaps = vertical ? rangesMeet(f.xmin, f.xmax, bestBounds.xmin, bestBounds.xmax)
                                         : rangesMeet(f.ymin, f.ymax, bestBounds.ymin, bestBounds.ymax);
      if (newOverlaps != bestOverlaps) {
        better = newOverlaps;
      } else if (!newOverlaps && direction == 1 && (r.ymin <= f.ymax) != (bestBounds.ymin <= f.ymax)) {
        better = r.ymin <= f.ymax;
      } else {
        auto length = [&](const SRECT& x) {
          return std::hypot(static_cast<double>(gap(f.xmin, f.xmax, x.xmin, x.xmax)),
                            static_cast<double>(gap(f.ymin, f.ymax, x.ymin, x.ymax)));
        };
        better = length(r) < length(bestBounds);
      }
    }
    if (better) {
      e.bounds = r;
      best = &e;
      bestBounds = r;
    }
  }
  if (best) {
    if (version >= 9) {
      if (sendFocusChange(best->node, kFocusByKey, player_->lastKey.keyCode())) return;
      setButtonFocus(nullptr, false, kFocusByKey);
    }
    focus = best->node;
    focusBounds = bestBounds;
  } else if (version >= 9) {
    return;
  }
  moveKeyboardFocus(focus, kFocusByKey, nullptr);
}

bool PlayerDisplayList::pressFocus() {
  bool pressed = false;
  if (SObject* f = focus; f && (f->kind() == kKindButton || f->actsAsButton())) {
    setButtonFocus(f, true, kFocusByPress);
    if (focus == f) setButtonFocus(f, false, kFocusByPress);
    if (focus == f) dispatchClick(f);
    pressed = true;
  }
  player_->pointerState = -1;
  return pressed;
}

void PlayerDisplayList::syncFocusWithRect() {
  std::vector<TabEntry> list;
  bool explicitMode = false;
  if (root) collectTabCandidates(root, &list, &explicitMode);
  for (TabEntry& e : list) {
    const SRECT b = stageBoundsOf(e.node);
    if (b == focusBounds) {
      focus = e.node;
      focusBounds = b;
      return;
    }
  }
  if (focus) tabNavigate(false, nullptr);
}

void PlayerDisplayList::moveKeyboardFocus(SObject* node, int32_t kind, SObject* argument) {
  if (node) {
    incomingFocus_ = node;
    setButtonFocus(nullptr, false, kind);
    if (!incomingFocus_) {
      player_->pointerState = -1;
      return;
    }
    incomingFocus_ = nullptr;
    setTextInputFocus(nullptr, false);
    player_->focusedObject = node;
    setButtonFocus(node, false, kind);
  } else {
    setButtonFocus(nullptr, false, kind);
    setTextInputFocus(nullptr, false);
    player_->focusedObject = nullptr;
  }
  const int32_t v = player_->maxSwfVersion;
  SObject* f = (v == 1 || v == 3 || v == 4 || v == 6) ? node : player_->focusedObject;
  focusBounds = f && !isTextLine(f) ? stageBoundsOf(f) : SRECT{};
  // The focus change starts from the old focus (set first, it would find the node focused already and
  // tell nobody); it makes f the focus.
  setFocus(f, argument);
  player_->pointerState = -1;
}

void PlayerDisplayList::setButtonFocus(SObject* node, bool pressed, int32_t kind) {
  const int32_t version = player_->contentVersion();
  const bool keyKinds = kind >= 2 && kind <= 4;
  if (node && node->kind() == kKindEditText && node->getWindow() == this) {
    if (textFocus == node) return;
    if (!keyKinds && version >= 9 && sendFocusChange(node, kind, player_->lastKey.keyCode())) return;
    setTextInputFocus(node, true);
    const int32_t s = view() ? view()->twipsPerPixel() : 20;
    const SPOINT p{player_->pointerPosition.x * s, player_->pointerPosition.y * s};
    textInputState = (p.x >= focusBounds.xmin && p.x <= focusBounds.xmax && p.y >= focusBounds.ymin &&
                      p.y <= focusBounds.ymax)
                         ? 2
                         : 0;
    return;
  }
  textInputState = 0;
  if (pressed && textFocus && !isEditableText(textFocus)) {
    if (!(!keyKinds && version >= 9 && sendFocusChange(nullptr, kind, player_->lastKey.keyCode())))
      setTextInputFocus(nullptr, false);
  }
  if (node && node->kind() != kKindButton && node->kind() != kKindSprite && node->kind() != kKindMovieClip)
    return;
  if (view()) {
    if (trackButton(node, pressed, kPointerMouse) && !focusRect.isEmpty()) {
      focusRect.setEmpty();
      redrawFocusRect();
    }
    buttonFocus = node;
    const int setting = node ? node->focusRect() : 0;
    if (node && (setting == 1 || (setting == -1 && showFocusRect))) {
      focusRectNode = node;
      focusRect = stageBoundsOf(node);
    } else {
      focusRect.setEmpty();
    }
    redrawFocusRect();
    // The button's state change may have queued its actions: they run now, not at the next frame.
    player_->processActions();
    const int32_t s = view()->twipsPerPixel();
    const SPOINT p{player_->pointerPosition.x * s, player_->pointerPosition.y * s};
    if (!focusRect.isEmpty() && p.x >= focusRect.xmin && p.x <= focusRect.xmax && p.y >= focusRect.ymin &&
        p.y <= focusRect.ymax)
      view()->updateCursor();
  }
  player_->pointerState = pressed;
}

bool PlayerDisplayList::sendFocusChange(SObject* newFocus, int32_t kind, int32_t keyCode) {
  if (newFocus && newFocus == focusRectNode && kind != kFocusByKey) return false;
  SObject* owner = focusRectNode ? focusRectNode : newFocus;
  if (!owner || !owner->getScriptObject()) return false;
  if (kind == kFocusByKey) return dispatchFocusChange(owner, "keyFocusChange", newFocus, keyCode);
  if (kind == kFocusByPointer) return dispatchFocusChange(owner, "mouseFocusChange", newFocus, 0);
  return false;
}

void PlayerDisplayList::saveFocus() {
  savedFocus = focus;
  savedFocusBounds = focusBounds;
}

void PlayerDisplayList::activationChanged(bool active) {
  if (player_->avmCore) player_->avmCore->activationChanged(active);
  if (active) return;
  saveFocus();
  if (player_->contentVersion() >= 11) moveKeyboardFocus(nullptr, kFocusByDeactivation, nullptr);
}

void CorePlayer::setApplicationActive(bool active) {
  if (avmCore) avmCore->activationChanged(active);
  applicationActive = active;
  if (active) return;
  if (auto* main = dynamic_cast<PlayerDisplayList*>(mainDisplayList.get())) {
    main->saveFocus();
    main->moveKeyboardFocus(nullptr, kFocusByDeactivation, nullptr);
  }
}

}  // namespace coreplayer
