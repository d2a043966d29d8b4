// What the legacy text classes share: the native record of a TextFormat object (kind 18, a collected holder
// of the classic text model's `TextFormatRecord`, finalised with the object), the binding that makes an
// object a TextFormat, new TextFormat values of a record, the size limit of applied formats, the RichEdit of
// a text field object (kind 2), and the script text character 0xFFF9 that script-made fields are placed
// from.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"
#include "text/classic/model/style_sheet_impl.h"
#include "text/classic/model/text_format_record.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/rc_object.h"

namespace textclassic {
class RichEdit;
}

namespace coreplayer {

class CorePlayer;
class LegacyBridge;
class ScriptPlayer;
class ScriptThread;
class SObject;
struct CharacterDef;

inline constexpr uint8_t kObjectTextField = 2;
inline constexpr uint8_t kObjectTextFormat = 18;
inline constexpr uint8_t kObjectTextSnapshot = 26;
inline constexpr uint32_t kLegacyTextFormatClass = 110;
inline constexpr uint32_t kLegacyTextFieldClass = 104;
// The depth of getTextExtent's measuring field, "tempMetrics".
inline constexpr int32_t kMetricsFieldDepth = 0x7EFFFFF0;

class LegacyTextFormatRecord : public QZgc::GCObject {
 public:
  // Null when the collector has no memory for it.
  static LegacyTextFormatRecord* make(QZgc::GC* gc);
  bool gcTrace(QZgc::GC*, size_t) override { return false; }

  textclassic::TextFormatRecord record;
};

// What a field holds of its attached legacy style sheet: the sheet object, whose "_styles" object maps
// lower-case style names to TextFormat objects.
class LegacyStyleSheetHolder : public QZgc::RCObject, public textclassic::StyleSheetImpl {
 public:
  static LegacyStyleSheetHolder* make(QZgc::GC* gc, ScriptObject* sheet);
  explicit LegacyStyleSheetHolder(ScriptObject* sheet) { sheet_ = sheet; }
  ScriptObject* sheet() const { return sheet_; }
  const textclassic::TextFormatRecord* getStyle(const std::string& name) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::GCMember<ScriptObject> sheet_;
};

// Every text field of the player's display lists (children before their parents) whose attached sheet is
// `sheet` reads its text again in the sheet's styles and is redrawn.
void refreshStyleSheetFields(CorePlayer* player, ScriptObject* sheet);

void legacyTextFormatNative(NativeCallInfo& call);  // 110
void legacyTextFieldNative(NativeCallInfo& call);   // 104

// The record of a TextFormat object; null for any other object.
textclassic::TextFormatRecord* textFormatRecordOf(ScriptObject* o);
// Makes o a TextFormat: its kind, the attribute accessors on its prototype (once; the names of the
// content's version) and its own "getTextExtent".
void bindTextFormatObject(LegacyBridge& bridge, CorePlayer* player, ScriptObject* o);
// A new TextFormat object of the global class "TextFormat" holding a copy of the record; undefined when no
// object could be made.
ScriptAtom newTextFormatValue(LegacyBridge& bridge, CorePlayer* player,
                              const textclassic::TextFormatRecord& r);
// Whether applied sizes stop at 127 points: without a script VM for content below version 12, with one
// while bit 0 of its current compatibility flags is clear.
bool limitsTextSize(CorePlayer* player);

// The field behind a text field object's node; null for anything else.
textclassic::RichEdit* legacyTextFieldOf(ScriptObject* o);
textclassic::RichEdit* nodeTextField(SObject* node);
// The script text character of a clip's movie (made with the edit-text kind on first use). A movie of
// version 6 or below uses the root movie's, unless the root is of a later version. Null when none can be
// made or the id holds another kind.
CharacterDef* scriptTextCharacter(CorePlayer* player, ScriptPlayer* clipMovie);
// A new text field of that character placed into the clip at the stored depth, named, in place of what
// stood there, with its object constructed; null when nothing was placed.
SObject* placeTextField(LegacyBridge& bridge, ScriptThread* clip, CharacterDef* def, int32_t depth,
                        ScriptAtom name);
// Removes what stands at the stored depth of the clip.
void removeAtDepth(CorePlayer* player, ScriptThread* clip, int32_t depth);

}  // namespace coreplayer
