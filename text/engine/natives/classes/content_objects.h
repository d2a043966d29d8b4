// The native halves of the content elements of a text block: the tree of text elements (a String), graphic
// elements (one display object that flows as one character) and group elements (an ordered list). Each
// element knows its parent and the block its tree belongs to; its four virtual operations give the block
// the tree's raw text. Edits that change the text ask the block to invalidate its lines through the hooks
// the block installs (`ContentBlockHooks`).
#pragma once

#include <cstdint>

#include "natives/display/display_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "text/engine/natives/classes/format_objects.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

class GroupElementObject;

// The raw text of a graphic element: one object replacement character of the private kind.
constexpr char16_t kGraphicElementCharacter = 0xFDEF;

class ContentElementObject : public korvex::ScriptObject {
 public:
  ContentElementObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  // The block of this element's tree (a group passes it to every child).
  virtual void setTextBlock(korvex::ScriptObject* block) { textBlock = block; }
  virtual int32_t rawTextLength() { return 0; }
  virtual korvex::String* rawText() { return nullptr; }
  virtual korvex::String* text() { return nullptr; }
  // A root answers 0 in a block and −1 outside one; a child its parent's value plus the raw text lengths
  // of the siblings before it (−1 when the parent's is −1).
  int32_t textBlockBeginIndex();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::RCMember<korvex::ScriptObject> textBlock;  // a TextBlock
  QZgc::RCMember<ElementFormatObject> elementFormat;
  QZgc::RCMember<EventDispatcherObject> eventMirror;
  QZgc::RCMember<GroupElementObject> groupElement;
  int32_t textRotation = 0;  // 0 "rotate0", 1 "rotate270", 2 "rotate180", 3 "rotate90"

  // The members of the subclasses. ContentElement's script slot (userData) follows its native part, so a
  // native subclass can add no member of its own (it would lie over that slot): each keeps its state here.
  QZgc::RCMember<korvex::String> textString;            // a TextElement's text, or null
  QZgc::RCMember<DisplayObject> graphic;                // a GraphicElement's
  double elementHeight = 0;                             // a GraphicElement's
  double elementWidth = 0;                              // a GraphicElement's
  QZgc::RCMember<korvex::ObjectVectorObject> elements;  // a GroupElement's Vector.<ContentElement>, or null
};

class TextElementObject : public ContentElementObject {
 public:
  TextElementObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ContentElementObject(vtable, delegate) {}
  int32_t rawTextLength() override { return textString ? textString->length() : 0; }
  korvex::String* rawText() override { return textString; }
  korvex::String* text() override { return textString; }
};

class GraphicElementObject : public ContentElementObject {
 public:
  GraphicElementObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ContentElementObject(vtable, delegate) {}
  int32_t rawTextLength() override { return 1; }
  korvex::String* rawText() override;
  korvex::String* text() override;
};

class GroupElementObject : public ContentElementObject {
 public:
  GroupElementObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ContentElementObject(vtable, delegate) {}
  void setTextBlock(korvex::ScriptObject* block) override;
  int32_t rawTextLength() override;
  korvex::String* rawText() override;
  korvex::String* text() override;

  uint32_t count() const { return elements ? elements->length() : 0; }
  // The child at an index below count().
  ContentElementObject* child(uint32_t index) const;
};

// What content edits ask of their block. The block's natives install the operations; while none are
// installed a block has made no lines, so there is nothing to invalidate.
struct ContentBlockHooks {
  // The lines holding positions position to position + length − 1 (a length of 0: the line at position).
  void (*invalidateRange)(korvex::ScriptObject* block, int32_t position, int32_t length);
  // The line holding the position (none when it lies outside the content) to the last line.
  void (*invalidateFrom)(korvex::ScriptObject* block, int32_t position);
  // Every line.
  void (*invalidateAll)(korvex::ScriptObject* block);
};
void setContentBlockHooks(const ContentBlockHooks* hooks);
const ContentBlockHooks* contentBlockHooks();

namespace engine_natives {

// The element's block invalidates the lines of the element's range, when the element has a block and a
// raw text of `length` > 0 (by default the element's raw text length, taken only when it has a block: a
// group's length walks its whole subtree).
void invalidateElementRange(ContentElementObject* element, int32_t length = -1);
// The element's block invalidates from the line holding the position to its last line.
void invalidateFromPosition(ContentElementObject* element, int32_t position);
// A text element with a rotation of its own inside the element (the element itself included, nested groups
// searched).
bool holdsRotatedText(ContentElementObject* element);
// The element's text becomes text[0, begin) + newText + text[end, length) (bounds checked by the caller),
// without invalidation.
void replaceElementText(TextElementObject* element, int32_t begin, int32_t end, korvex::String* newText);

}  // namespace engine_natives

}  // namespace coreplayer
