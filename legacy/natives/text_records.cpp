// The shared pieces of the legacy text classes (text_records.h).
#include "legacy/natives/text_records.h"

#include <new>
#include <utility>
#include <vector>

#include "legacy/natives/native_call.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "text/classic/model/rich_edit.h"
#include "vm/core/avm_core.h"

namespace coreplayer {

namespace {

constexpr uint64_t kFormatTextExtent = 43;

// The attribute accessors, getter 2k + 1 and setter 2k + 2; content below version 8 sees the names up to
// "display".
constexpr const char* kFormatAccessors[] = {
    "font",      "size",   "color",      "url",         "target",        "bold",    "italic",
    "underline", "align",  "leftMargin", "rightMargin", "indent",        "leading", "blockIndent",
    "tabStops",  "bullet", "display",    "kerning",     "letterSpacing", ""};
constexpr const char* kFormatAccessorsBefore8[] = {
    "font",    "size",        "color",    "url",        "target",      "bold",
    "italic",  "underline",   "align",    "leftMargin", "rightMargin", "indent",
    "leading", "blockIndent", "tabStops", "bullet",     "display",     ""};

}  // namespace

LegacyTextFormatRecord* LegacyTextFormatRecord::make(QZgc::GC* gc) {
  constexpr uint32_t flags = QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced | QZgc::kCanFail;
  void* memory = gc->alloc(sizeof(LegacyTextFormatRecord), flags);
  return memory ? new (memory) LegacyTextFormatRecord : nullptr;
}

LegacyStyleSheetHolder* LegacyStyleSheetHolder::make(QZgc::GC* gc, ScriptObject* sheet) {
  return QZgc::newRC<LegacyStyleSheetHolder>(gc, sheet);
}

bool LegacyStyleSheetHolder::gcTrace(QZgc::GC* gc, size_t) {
  sheet_.trace(gc);
  return false;
}

const textclassic::TextFormatRecord* LegacyStyleSheetHolder::getStyle(const std::string& name) {
  LegacyBridge* bridge = sheet_ ? LegacyBridge::of(QZgc::gcOf(sheet_.get())) : nullptr;
  ScriptObject* styles = bridge ? bridge->objectProperty(sheet_, "_styles") : nullptr;
  return styles ? textFormatRecordOf(bridge->objectProperty(styles, name.c_str())) : nullptr;
}

void refreshStyleSheetFields(CorePlayer* player, ScriptObject* sheet) {
  for (DisplayListPart* part : player->displayLists) {
    auto* list = dynamic_cast<PlayerDisplayList*>(part);
    SObject* root = list ? list->rootNode() : nullptr;
    if (!root) continue;
    // Post-order without recursion: a node is visited once all its children were.
    std::vector<std::pair<SObject*, bool>> pending{{root, false}};
    while (!pending.empty()) {
      auto [node, childrenDone] = pending.back();
      pending.pop_back();
      if (!childrenDone) {
        pending.push_back({node, true});
        for (SObject* child = node->firstChild(); child; child = child->nextSibling())
          pending.push_back({child, false});
        continue;
      }
      textclassic::RichEdit* field = nodeTextField(node);
      auto* holder = field ? dynamic_cast<LegacyStyleSheetHolder*>(field->styleSheetHolder()) : nullptr;
      if (!holder || holder->sheet() != sheet) continue;
      field->reapplyStyleSheet();
      node->setDirty(SObject::kChanged);
    }
  }
}

textclassic::TextFormatRecord* textFormatRecordOf(ScriptObject* o) {
  if (!o || o->kind != kObjectTextFormat) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || !aux->nativeDataTraced()) return nullptr;
  auto* holder = dynamic_cast<LegacyTextFormatRecord*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()));
  return holder ? &holder->record : nullptr;
}

void bindTextFormatObject(LegacyBridge& bridge, CorePlayer* player, ScriptObject* o) {
  o->kind = kObjectTextFormat;
  o->addNativeProperties(player->contentVersion() >= 8 ? kFormatAccessors : kFormatAccessorsBefore8,
                         &legacyTextFormatNative, 1);
  ScriptAtom extent = kUndefinedValue;
  if (bridge.newNativeFunction(kLegacyTextFormatClass, kFormatTextExtent, false, &extent))
    o->setSlot(player->internName("getTextExtent"), extent, 0);
}

ScriptAtom newTextFormatValue(LegacyBridge& bridge, CorePlayer* player,
                              const textclassic::TextFormatRecord& r) {
  ScriptObject* o = bridge.createScriptObject();
  LegacyTextFormatRecord* holder = o ? LegacyTextFormatRecord::make(player->collector()) : nullptr;
  if (!holder) return kUndefinedValue;
  ScriptObject* const before = o->prototype();
  bridge.attachClassByName(o, "TextFormat", false);
  // Without the global class the object keeps the plain prototype, which must not take the accessors.
  if (o->prototype() != before && o->prototype())
    bindTextFormatObject(bridge, player, o);
  else
    o->kind = kObjectTextFormat;
  holder->record = r;
  o->setNativePointer(holder);
  return objectAtom(o);
}

bool limitsTextSize(CorePlayer* player) {
  korvex::AvmCore* core = player->avmCore ? player->avmCore->scriptCore() : nullptr;
  if (!core) return player->contentVersion() < 12;
  return (core->currentCompatibilityFlags().bits() & 0x1) == 0;
}

textclassic::RichEdit* nodeTextField(SObject* node) {
  return node ? static_cast<textclassic::RichEdit*>(node->editText()) : nullptr;
}

textclassic::RichEdit* legacyTextFieldOf(ScriptObject* o) {
  if (!o || o->kind != kObjectTextField) return nullptr;
  SObject* node = o->getDisplayObject();
  return node && !(node->flags & SObject::kRemoved) ? nodeTextField(node) : nullptr;
}

CharacterDef* scriptTextCharacter(CorePlayer* player, ScriptPlayer* clipMovie) {
  ScriptPlayer* root = player->rootMovie();
  ScriptPlayer* movie = clipMovie;
  if (movie && movie->getSwfVersion() <= 6 && root && !root->versionAbove6) movie = root;
  if (!movie) return nullptr;
  if (CharacterDef* def = movie->ownCharacter(kScriptTextFieldId))
    return def->kind == kEditTextChar ? def : nullptr;
  CharacterDef* def = movie->createCharacter(kScriptTextFieldId);
  if (!def) return nullptr;
  def->kind = kEditTextChar;
  def->dataLength = 0;
  return def;
}

SObject* placeTextField(LegacyBridge& bridge, ScriptThread* clip, CharacterDef* def, int32_t depth,
                        ScriptAtom name) {
  SObject* made = ScriptThread::attachCharacter(clip, def, depth, name);
  if (!made) return nullptr;
  if (ScriptObject* o = bridge.host().nodeObject(made)) bridge.constructNodeObject(o);
  return made->flags & SObject::kRemoved ? nullptr : made;
}

void removeAtDepth(CorePlayer* player, ScriptThread* clip, int32_t depth) {
  if (clip) player->tagSink()->removeObjectAtDepth(clip, depth);
}

}  // namespace coreplayer
