// The native halves of the classic text classes: TextFormat (its record of optional attributes),
// TextField (an InteractiveObject whose node carries a RichEdit) and TextSnapshot (the display list's
// snapshot of one clip's static text). Header-only where the platform library's tables size and make the
// instances; TextField's construction is text_field_object.cpp's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "natives/display/interactive_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "player/movie/text/text_snapshot.h"
#include "text/classic/model/style_sheet_impl.h"
#include "text/classic/model/text_format_record.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace textclassic {
class RichEdit;
}

namespace coreplayer {

class TextFormatObject : public korvex::ScriptObject {
 public:
  TextFormatObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  textclassic::TextFormatRecord record;
};

class TextFormatClass : public korvex::ClassClosure {
 public:
  explicit TextFormatClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

// A text field seen from script code. It adds no member (InteractiveObject's script slots follow its
// native part): the field is the RichEdit of its node.
class TextFieldObject : public InteractiveObject {
 public:
  // Adopts a timeline-placed edit-text node, or makes a node of the movie's script text character; raises
  // InvalidSWFError 2136 for corrupt content or a node of another kind.
  TextFieldObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);

  textclassic::RichEdit* field() const;
  // The node of a new script-made field (the movie's reserved character 0xFFF9, made once): type
  // "dynamic", 100 x 100 pixels. Null when the character or the node cannot be made.
  SObject* createDisplayNode();
  // SObject::setDirty with the changed bit.
  void markChanged();
  // Text in, as both setters take it (TypeError 2007 "text" for null).
  void setText(korvex::String* text, bool html);
  // Layout units to pixels and back, through the field's text matrix unless it uses embedded fonts.
  double layoutToPixels(int32_t value);
  int32_t pixelsToLayout(int32_t pixels);
  // The flag word with its side effects (wordWrap re-lays out when it changes; embedFonts re-measures).
  bool getFlag(uint32_t bits) const;
  void setFlag(uint32_t bits, bool value);
  // Whether the field counts as tab-enabled when no script set "tabEnabled": input fields do.
  bool defaultTabEnabled();
  // The player's focus is this field's node.
  bool isFocused() const;
  // The three events of text fields; each only when a listener exists.
  void dispatchChangeEvent();
  void dispatchScrollEvent();
  void dispatchTextInteractionModeChange();

  // ---- the input-method client (text_field_ime.cpp). Each operation acts on the text field of the
  // player's focused node, whatever field it is called on, and answers false when no text field has the
  // focus.
  // The script object of the focused text field; null when the focus is no text field.
  TextFieldObject* focusedField() const;
  // Typed text into an editable field, then its "change".
  bool inputMethodInsertText(const std::u16string& text);
  bool inputMethodUpdateComposition(const std::u16string& text, int32_t caretBegin, int32_t caretEnd);
  bool inputMethodConfirmComposition(const std::u16string& text);
  // The character's box in whole pixels, less the horizontal scroll (and, up to content version 12, the
  // height above the scroll position); false when it has none.
  struct PixelBox {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
  };
  bool inputMethodTextBounds(int32_t index, PixelBox* out);
  // The open composition; false when none is open.
  bool inputMethodCompositionRange(int32_t* begin, int32_t* end);
  bool inputMethodVerticalLayout() const { return false; }
  // The selection's low and high ends and whether the field takes edits.
  bool inputMethodSelection(int32_t* anchor, int32_t* active, bool* editable);
  // The setSelection native's selection of [anchor, active).
  bool inputMethodSelectRange(int32_t anchor, int32_t active);
  // [begin, end) as code units (paragraph ends LF, line breaks dropped); false when end < begin.
  bool inputMethodTextInRange(int32_t begin, int32_t end, std::u16string* out);

  // ---- the display objects of inline images (text_field_images.cpp)
  // `child` joins the field's node as its last child: TypeError 2007 for null, ArgumentError 2024 for the
  // field itself and 2150 for an ancestor of the field, each reported as uncaught, never thrown.
  void addImageChild(DisplayObject* child);
  // A direct child of the field's node leaves it (ArgumentError 2025 otherwise, reported).
  void removeImageChild(DisplayObject* child);
  // An instance of the class `className` of the field's movie (by its application domain), named `name`
  // when not empty; `raised` when the lookup or the construction raised or the instance is no DisplayObject
  // (TypeError 2022).
  SObject* createImageFromClass(const std::string& className, const std::string& name, bool* raised);
  // A Loader named `name` that loads `url` into a new child domain of the current one; the load's own
  // errors are swallowed. Null outside any code context.
  SObject* loadImageFromUrl(const std::string& url, const std::string& name, bool checkPolicyFile);
  // A Sprite with a white box of the size, at the field's origin.
  SObject* createImagePlaceholder(int32_t widthTwips, int32_t heightTwips);
};

// The layout of inline images reaches script fields' image operations (installed by the first field).
void installFieldImages();

class TextFieldClass : public korvex::ClassClosure {
 public:
  explicit TextFieldClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

// The snapshot of one clip's static text; made natively by the clip. It keeps the host through which the
// snapshot reaches the player (its strings, instance names, glyph walk).
class TextSnapshotObject : public korvex::ScriptObject {
 public:
  TextSnapshotObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~TextSnapshotObject() override { snapshot_ = nullptr; }
  TextSnapshotData* snapshot() const { return snapshot_.get(); }
  void setSnapshot(TextSnapshotData* data) { snapshot_ = data; }
  TextSnapshotHost* host() const { return host_.get(); }
  void setHost(std::unique_ptr<TextSnapshotHost> host) { host_ = std::move(host); }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    snapshot_.trace(gc);
    return false;
  }

 private:
  QZgc::GCMember<TextSnapshotData> snapshot_;
  std::unique_ptr<TextSnapshotHost> host_;
};

class TextSnapshotClass : public korvex::ClassClosure {
 public:
  explicit TextSnapshotClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

// A style sheet seen from script code: beside its script slots, its format table `_styles` (an object
// mapping lower-case style names to TextFormat objects, kept so by the sheet's script half), null until a
// script stores one.
class StyleSheetObject : public EventDispatcherObject, public textclassic::StyleSheetImpl {
 public:
  StyleSheetObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  // The TextFormat `_styles` holds under `name` (lower-cased), as its record; null when there is none.
  // An entry that is not a TextFormat is ArgumentError 2005, reported as uncaught: the style is missing.
  const textclassic::TextFormatRecord* getStyle(const std::string& name) override;
  korvex::ScriptObject* styles() const { return styles_.get(); }
  void setStyles(korvex::ScriptObject* styles) { styles_ = styles; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    styles_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::ScriptObject> styles_;
};

}  // namespace coreplayer
