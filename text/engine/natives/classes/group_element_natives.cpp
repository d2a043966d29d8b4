// GroupElement: its children's tree operations and the natives that edit the list (set, replace, group,
// ungroup, merge, split), each with the checks of a valid element list and the invalidation it causes.
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_class.h"

namespace coreplayer {

ContentElementObject* GroupElementObject::child(uint32_t index) const {
  return engine_natives::nativeEntry<ContentElementObject>(elements, index);
}

// The walks over a group's subtree recurse: a script can nest groups deeper than the stack, so each level
// checks it (Error 1023 past the limit).
void GroupElementObject::setTextBlock(korvex::ScriptObject* block) {
  core()->stackCheck(toplevel());
  textBlock = block;
  for (uint32_t i = 0; i < count(); i++)
    if (ContentElementObject* element = child(i)) element->setTextBlock(block);
}

int32_t GroupElementObject::rawTextLength() {
  core()->stackCheck(toplevel());
  int32_t length = 0;
  for (uint32_t i = 0; i < count(); i++)
    if (ContentElementObject* element = child(i)) length += element->rawTextLength();
  return length;
}

namespace {

korvex::String* joinedTexts(GroupElementObject* group, bool raw) {
  group->core()->stackCheck(group->toplevel());
  if (!group->elements) return nullptr;
  korvex::String* joined = group->core()->emptyString();
  for (uint32_t i = 0; i < group->count(); i++) {
    ContentElementObject* element = group->child(i);
    korvex::String* part = element ? (raw ? element->rawText() : element->text()) : nullptr;
    if (part && part->length() > 0) joined = korvex::String::concat(joined, part);
  }
  return joined;
}

}  // namespace

korvex::String* GroupElementObject::rawText() {
  return joinedTexts(this, true);
}

korvex::String* GroupElementObject::text() {
  return joinedTexts(this, false);
}

}  // namespace coreplayer

namespace {

using coreplayer::ContentElementObject;
using coreplayer::GroupElementObject;
using coreplayer::TextElementObject;
using korvex::Atom;
namespace en = coreplayer::engine_natives;

[[noreturn]] void throwOutOfRange(korvex::ScriptObject* self) {
  self->toplevel()->throwRangeError(en::kIndexOutOfRange);
}

ContentElementObject* elementOfAtom(Atom a) {
  return en::nativeOfAtom<ContentElementObject>(a);
}

bool isLeafOrGroup(ContentElementObject* e) {
  return dynamic_cast<TextElementObject*>(e) || dynamic_cast<GroupElementObject*>(e) ||
         dynamic_cast<coreplayer::GraphicElementObject*>(e);
}

bool groupIsRotated(GroupElementObject* group) {
  for (ContentElementObject* e = group; e; e = e->groupElement)
    if (e->textRotation != 0) return true;
  return false;
}

// ArgumentError 2004 unless every entry is a distinct text, graphic or group element other than the group,
// with no parent and not the content of a block, and, under a rotated group, holding no rotated text.
void requireValidElements(GroupElementObject* self, korvex::ObjectVectorObject* list) {
  if (!list) return;
  const uint32_t n = list->length();
  const bool rotated = groupIsRotated(self);
  for (uint32_t i = 0; i < n; i++) {
    Atom a = list->getUintProperty(i);
    ContentElementObject* e = elementOfAtom(a);
    // A root that belongs to a block is that block's content.
    if (!e || e == self || !isLeafOrGroup(e) || e->groupElement || e->textBlock)
      en::throwInvalidParameter(self);
    for (uint32_t j = 0; j < i; j++)
      if (list->getUintProperty(j) == a) en::throwInvalidParameter(self);
    if (rotated && en::holdsRotatedText(e)) en::throwInvalidParameter(self);
  }
}

korvex::ClassClosure* platformClassOf(korvex::ScriptObject* self, int32_t index) {
  return static_cast<coreplayer::PlayerToplevel*>(self->toplevel())->platformClass(index);
}

korvex::ObjectVectorObject* newElementVector(korvex::ScriptObject* self) {
  korvex::ClassClosure* cls = platformClassOf(self, scripts_platform_ids::kClass_ContentElement);
  return static_cast<korvex::ObjectVectorObject*>(korvex::VectorClass::newVector(self->toplevel(), cls, 0));
}

void adopt(GroupElementObject* group, ContentElementObject* element) {
  element->groupElement = group;
  if (group->textBlock) element->setTextBlock(group->textBlock);
}

void invalidateFrom(GroupElementObject* self, int32_t position) {
  en::invalidateFromPosition(self, position);
}

// The elements begin to end − 1 (checked by the caller) are replaced by the new ones; answers the removed
// ones. With `release` they lose their parent and block.
korvex::ObjectVectorObject* spliceElements(GroupElementObject* self, uint32_t begin, uint32_t end,
                                           korvex::ObjectVectorObject* added, bool invalidate, bool release) {
  korvex::ObjectVectorObject* removed = newElementVector(self);
  int32_t position = -1;
  for (uint32_t i = begin; i < end; i++) {
    ContentElementObject* e = self->child(i);
    if (position < 0 && e) position = e->textBlockBeginIndex();
    Atom a = self->elements->getUintProperty(i);
    removed->push(&a, 1);
  }
  if (release) {
    for (uint32_t i = 0; i < removed->length(); i++) {
      if (ContentElementObject* e = elementOfAtom(removed->getUintProperty(i))) {
        e->groupElement = nullptr;
        e->setTextBlock(nullptr);
      }
    }
  }
  korvex::ObjectVectorObject* fresh = newElementVector(self);
  for (uint32_t i = 0; i < begin; i++) {
    Atom a = self->elements->getUintProperty(i);
    fresh->push(&a, 1);
  }
  const uint32_t addedCount = added ? added->length() : 0;
  for (uint32_t i = 0; i < addedCount; i++) {
    Atom a = added->getUintProperty(i);
    if (ContentElementObject* e = elementOfAtom(a)) adopt(self, e);
    fresh->push(&a, 1);
  }
  for (uint32_t i = end; i < self->count(); i++) {
    Atom a = self->elements->getUintProperty(i);
    fresh->push(&a, 1);
  }
  self->elements = fresh;
  if (position < 0 && addedCount > 0)
    if (ContentElementObject* first = self->child(begin)) position = first->textBlockBeginIndex();
  if (invalidate && self->textBlock && position >= 0) invalidateFrom(self, position);
  return removed;
}

void setElementList(GroupElementObject* self, korvex::ObjectVectorObject* value) {
  requireValidElements(self, value);
  if (!value) {
    self->elements = nullptr;
  } else if (value->length() > 0) {
    korvex::ObjectVectorObject* fresh = newElementVector(self);
    for (uint32_t i = 0; i < value->length(); i++) {
      Atom a = value->getUintProperty(i);
      if (ContentElementObject* e = elementOfAtom(a)) adopt(self, e);
      fresh->push(&a, 1);
    }
    self->elements = fresh;
  }
  if (self->textBlock && self->rawTextLength() > 0) invalidateFrom(self, self->textBlockBeginIndex());
}

// The common core of the list edits: without elements only (0, 0) is accepted (as setElements).
korvex::ObjectVectorObject* replaceRange(GroupElementObject* self, int32_t begin, int32_t end,
                                         korvex::ObjectVectorObject* added, bool invalidate, bool release) {
  if (!self->elements) {
    if (begin != 0 || end != 0) throwOutOfRange(self);
    setElementList(self, added);
    return nullptr;
  }
  if (begin == end && (!added || added->length() == 0)) return nullptr;
  const int32_t c = int32_t(self->count());
  if (begin < 0 || end < 0 || begin > c || end > c || begin > end) throwOutOfRange(self);
  return spliceElements(self, uint32_t(begin), uint32_t(end), added, invalidate, release);
}

// The index range checks of groupElements and mergeTextElements.
void requireRange(GroupElementObject* self, int32_t begin, int32_t end) {
  const int32_t c = int32_t(self->count());
  if (!self->elements || begin < 0 || begin >= c || end < begin || end > c) throwOutOfRange(self);
}

ContentElementObject* childOrThrow(GroupElementObject* self, int32_t index) {
  if (!self->elements || index < 0 || uint32_t(index) >= self->count()) throwOutOfRange(self);
  return self->child(uint32_t(index));
}

Atom constructPlatformClass(korvex::ScriptObject* self, int32_t index, Atom* argv, int32_t argc) {
  korvex::ClassClosure* cls = platformClassOf(self, index);
  argv[0] = cls->toAtom();
  return cls->construct(argc, argv);
}

korvex::ObjectVectorObject* vectorOf(korvex::ScriptObject* self, ContentElementObject* element) {
  korvex::ObjectVectorObject* list = newElementVector(self);
  Atom a = element->toAtom();
  list->push(&a, 1);
  return list;
}

}  // namespace

namespace scripts_platform::natives {

int32_t GroupElement_get_elementCount(GroupElementObject* self) {
  return int32_t(self->count());
}

ContentElementObject* GroupElement_getElementAt(GroupElementObject* self, int32_t index) {
  return childOrThrow(self, index);
}

void GroupElement_setElements(GroupElementObject* self, korvex::ObjectVectorObject* value) {
  setElementList(self, value);
}

korvex::ObjectVectorObject* GroupElement_replaceElements(GroupElementObject* self, int32_t beginIndex,
                                                         int32_t endIndex,
                                                         korvex::ObjectVectorObject* newElements) {
  requireValidElements(self, newElements);
  return replaceRange(self, beginIndex, endIndex, newElements, true, true);
}

GroupElementObject* GroupElement_groupElements(GroupElementObject* self, int32_t beginIndex,
                                               int32_t endIndex) {
  requireRange(self, beginIndex, endIndex);
  korvex::ObjectVectorObject* taken = newElementVector(self);
  for (int32_t i = beginIndex; i < endIndex; i++) {
    Atom a = self->elements->getUintProperty(uint32_t(i));
    if (ContentElementObject* e = elementOfAtom(a)) {
      e->groupElement = nullptr;
      e->setTextBlock(nullptr);  // the new group joins the block in their place
    }
    taken->push(&a, 1);
  }
  Atom argv[2] = {0, taken->toAtom()};
  auto* group = static_cast<GroupElementObject*>(
      elementOfAtom(constructPlatformClass(self, scripts_platform_ids::kClass_GroupElement, argv, 1)));
  replaceRange(self, beginIndex, endIndex, vectorOf(self, group), false, false);
  return group;
}

void GroupElement_ungroupElements(GroupElementObject* self, int32_t groupIndex) {
  auto* group = dynamic_cast<GroupElementObject*>(childOrThrow(self, groupIndex));
  if (!group) en::throwInvalidParameter(self);
  if (group->count() == 0) return;
  korvex::ObjectVectorObject* children = newElementVector(self);
  for (uint32_t i = 0; i < group->count(); i++) {
    Atom a = group->elements->getUintProperty(i);
    if (ContentElementObject* e = elementOfAtom(a)) e->groupElement = nullptr;
    children->push(&a, 1);
  }
  group->elements = nullptr;
  replaceRange(self, groupIndex, groupIndex + 1, children, false, true);
}

TextElementObject* GroupElement_mergeTextElements(GroupElementObject* self, int32_t beginIndex,
                                                  int32_t endIndex) {
  requireRange(self, beginIndex, endIndex);
  if (beginIndex == endIndex) {
    auto* only = dynamic_cast<TextElementObject*>(self->child(uint32_t(beginIndex)));
    if (!only) en::throwInvalidParameter(self);
    return only;
  }
  korvex::String* joined = self->core()->emptyString();
  for (int32_t i = beginIndex; i < endIndex; i++) {
    auto* text = dynamic_cast<TextElementObject*>(self->child(uint32_t(i)));
    if (!text) en::throwInvalidParameter(self);
    korvex::String* part = text->textString;
    if (part && part->length() > 0) joined = korvex::String::concat(joined, part);
  }
  auto* first = static_cast<TextElementObject*>(self->child(uint32_t(beginIndex)));
  replaceRange(self, beginIndex + 1, endIndex, nullptr, false, true);
  TextElement_set_text(first, joined);
  return first;
}

TextElementObject* GroupElement_splitTextElement(GroupElementObject* self, int32_t elementIndex,
                                                 int32_t splitIndex) {
  auto* element = dynamic_cast<TextElementObject*>(childOrThrow(self, elementIndex));
  if (!element) en::throwInvalidParameter(self);
  korvex::String* text = element->textString;
  if (!text) en::throwInvalidParameter(self);
  if (splitIndex < 0 || splitIndex >= text->length()) throwOutOfRange(self);
  Atom argv[3] = {0, text->substring(0, splitIndex)->toAtom(),
                  element->elementFormat ? element->elementFormat->toAtom() : korvex::kNullObjectAtom};
  ContentElementObject* head =
      elementOfAtom(constructPlatformClass(self, scripts_platform_ids::kClass_TextElement, argv, 2));
  en::replaceElementText(element, 0, splitIndex, nullptr);
  replaceRange(self, elementIndex, elementIndex, vectorOf(self, head), false, true);
  return element;
}

ContentElementObject* GroupElement_getElementAtCharIndex(GroupElementObject* self, int32_t charIndex) {
  if (charIndex < 0 || !self->elements) throwOutOfRange(self);
  int32_t position = 0;
  for (uint32_t i = 0; i < self->count(); i++) {
    ContentElementObject* e = self->child(i);
    const int32_t length = e ? e->rawTextLength() : 0;
    if (charIndex < position + length) return e;
    position += length;
  }
  throwOutOfRange(self);
}

}  // namespace scripts_platform::natives
