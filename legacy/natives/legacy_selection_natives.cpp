// Class 600, the legacy Selection: the begin, end and caret of the focused text field, the target path of
// the focused object, moving the focus to a field, a button or a clip of the calling clip's window, and the
// selection of the focused field. The focus itself and its events are the display list's
// (PlayerDisplayList::setFocus, which tells "onKillFocus", "onSetFocus" and the "Selection" listeners).
#include <algorithm>
#include <string>
#include <vector>

#include "legacy/natives/native_call.h"
#include "legacy/natives/text_records.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "text/classic/model/rich_edit.h"

namespace coreplayer {

// Named: the unity build joins the class files, and their constants would meet.
namespace selection_natives {

constexpr uint32_t kLegacySelectionClass = 600;

enum SelectionMethod : uint64_t {
  kBeginIndex = 0,
  kEndIndex = 1,
  kCaretIndex = 2,
  kGetFocus = 3,
  kSetFocus = 4,
  kSetSelection = 5,
};

constexpr int32_t kButtonKind = 2;
constexpr int32_t kSpriteKind = 6;
constexpr int32_t kEditTextKind = 9;
constexpr int32_t kSpriteLikeKind = 97;

PlayerDisplayList* windowOf(CorePlayer* player, SObject* node) {
  auto* window = node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr;
  return window ? window : dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get());
}

textclassic::RichEdit* focusedField(PlayerDisplayList* window) {
  return window ? nodeTextField(window->focus) : nullptr;
}

// The dotted target path of a node: its timeline's, or its parent's and its own name for a node without one
// (a text field).
std::string dottedPath(CorePlayer* player, SObject* node) {
  ScriptThread* t = node ? node->timeline() : nullptr;
  if (t && t->displayNode == node) return player->getTargetPath(t, '.', 0);
  std::string name;
  if (!node || !node->parent() || !player->nodeNameText(node, &name)) return {};
  return dottedPath(player, node->parent()) + "." + name;
}

// The first button node of the subtree, depth first.
SObject* firstButton(LegacyHost& host, SObject* node) {
  std::vector<SObject*> pending{node};
  while (!pending.empty()) {
    SObject* n = pending.back();
    pending.pop_back();
    if (host.characterKind(n) == kButtonKind) return n;
    std::vector<SObject*> children;
    for (SObject* c = n->firstChild(); c; c = c->nextSibling()) children.push_back(c);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return nullptr;
}

ScriptAtom focusedObjectPath(LegacyBridge& bridge, CorePlayer* player, PlayerDisplayList* window) {
  if (SObject* node = window->focus) {
    ScriptThread* t = node->timeline();
    const uint32_t nameKind = atomKind(bridge.host().instanceName(node));
    ScriptPlayer* movie = t ? t->rootMovie.get() : nullptr;
    if (movie && movie->getSwfVersion() >= 6 && nameKind == kKindName)
      return newTextValue(player, dottedPath(player, node).c_str());
    textclassic::RichEdit* field = nodeTextField(node);
    if (field && !field->variableNameText.empty()) {
      // The variable's owner clip and last name from the root of the field's movie.
      const std::string& variable = field->variableNameText;
      const size_t split = variable.find_last_of(".:/");
      const std::string name = split == std::string::npos ? variable : variable.substr(split + 1);
      std::string ownerPath = split == std::string::npos ? std::string() : variable.substr(0, split);
      ScriptObject* from = bridge.host().movieObject(player->rootMovie());
      ScriptObject* owner =
          from && !ownerPath.empty() ? bridge.resolveTarget(from, ownerPath.c_str(), 0, nullptr) : from;
      SObject* ownerNode = owner ? owner->getDisplayObject() : nullptr;
      if (ownerNode) return newTextValue(player, (dottedPath(player, ownerNode) + "." + name).c_str());
    }
    return kNullValue;
  }
  SObject* button = window->buttonFocus;
  if (!button || window->focusRect.xmin == SRECT::kEmpty) return kNullValue;
  for (SObject* n = button->parent(); n; n = n->parent()) {
    const int32_t kind = bridge.host().characterKind(n);
    if (kind == kSpriteKind || kind == kSpriteLikeKind)
      return newTextValue(player, dottedPath(player, n).c_str());
  }
  return kNullValue;
}

// The node a focus target text names, as the rules of the content's version take it; null for none.
SObject* focusTarget(LegacyBridge& bridge, NativeCallInfo& call, const std::string& path) {
  CorePlayer* player = call.player;
  ScriptObject* clip = bridge.resolveTarget(call.target, path.c_str(), 0, nullptr);
  SObject* node = clip ? clip->getDisplayObject() : nullptr;
  if (!node) {
    // A variable path: the edit text bound to it.
    const char* separator = bridge.findVariableSeparator(path.c_str());
    ScriptObject* owner = call.target;
    std::string name = path;
    if (separator) {
      const std::string ownerPath = path.substr(0, size_t(separator - path.c_str()));
      owner = bridge.resolveTarget(call.target, ownerPath.c_str(), 0, nullptr);
      name = separator + 1;
    }
    const std::string full = owner ? player->clipVariablePath(owner, name.c_str()) : std::string();
    auto* field = dynamic_cast<textclassic::RichEdit*>(
        full.empty() ? nullptr : player->editTextTable.boundFields(full.c_str()));
    return field ? field->node : nullptr;
  }
  const int32_t kind = bridge.host().characterKind(node);
  if (player->contentVersion() < 6) return kind == kEditTextKind ? node : firstButton(bridge.host(), node);
  if (kind == kEditTextKind || kind == kButtonKind) return node;
  if (kind != kSpriteKind && kind != kSpriteLikeKind) return nullptr;
  if (node->actsAsButton()) return node;
  ScriptAtom enabled = kUndefinedValue;
  bridge.getPropertyByName(clip, "focusEnabled", &enabled, 0, nullptr);
  return bridge.atomToBoolean(enabled) ? node : nullptr;
}

// Moves the window's focus; whether it changed.
bool moveFocus(PlayerDisplayList* window, SObject* node) {
  SObject* before = window->focus;
  if (nodeTextField(node) || window->textFocus)
    window->setTextInputFocus(nodeTextField(node) ? node : nullptr, true);
  if (window->focus != node) window->setFocus(node, nullptr);
  return window->focus == node && before != node;
}

}  // namespace selection_natives

void legacySelectionNative(NativeCallInfo& call) {
  using namespace selection_natives;
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  CorePlayer* player = call.player;
  // A counted hold on the calling clip across the conversions.
  ScriptObjectHandle* caller = call.target ? call.target->getHandle() : nullptr;
  ScriptAtom* args = callArguments(call);
  if ((call.index == kGetFocus || call.index == kSetFocus) && call.argc == 1 &&
      atomKind(args[0]) == kKindObject)
    bridge->objectToNameAtom(&args[0]);
  if (call.index == kSetSelection && call.argc == 2) {
    for (int32_t i = 0; i < 2; i++)
      if (atomKind(args[i]) == kKindObject) args[i] = bridge->numberToAtom(bridge->toNumber(args[i], false));
  }
  if (caller && (!caller->object() || caller->object()->isDestroyed())) return;
  SObject* callingNode = call.target ? call.target->getDisplayObject() : nullptr;
  PlayerDisplayList* window = windowOf(player, callingNode);
  textclassic::RichEdit* field = focusedField(window);
  switch (call.index) {
    case kBeginIndex:
    case kEndIndex:
    case kCaretIndex: {
      if (!field) {
        call.result = intAtom(-1);
        break;
      }
      const int64_t anchor = field->selectionStart, caret = field->selectionEnd;
      const int64_t value = call.index == kBeginIndex ? std::min(anchor, caret)
                            : call.index == kEndIndex ? std::max(anchor, caret)
                                                      : caret;
      call.result = bridge->numberToAtom(double(value));
      break;
    }
    case kGetFocus:
      call.result = kNullValue;
      if (callingNode && window) call.result = focusedObjectPath(*bridge, player, window);
      break;
    case kSetFocus: {
      call.result = kFalseValue;
      if (!callingNode || !window || call.argc != 1) break;
      const uint32_t kind = atomKind(args[0]);
      if (kind == kKindNull || kind == kKindUndefined) {
        moveFocus(window, nullptr);
        call.result = kTrueValue;
        break;
      }
      const std::string path = valueText(*bridge, args[0]);
      SObject* node = focusTarget(*bridge, call, path);
      if (caller && (!caller->object() || caller->object()->isDestroyed())) break;
      if (node) call.result = boolAtom(moveFocus(window, node));
      break;
    }
    case kSetSelection:
      if (field && call.argc == 2) {
        field->setSelection(bridge->atomToInt(args[0]), bridge->atomToInt(args[1]));
        if (window->focus) window->focus->setDirty(SObject::kChanged);
      }
      break;
    default:
      break;
  }
}

namespace {
const bool selectionRegistered =
    registerLegacyNativeClass(selection_natives::kLegacySelectionClass, &legacySelectionNative);
}  // namespace

}  // namespace coreplayer
