// What the compiled members of XMLNode and XMLDocument share: the node links and the other variables read
// and written in their slots (public variables that script code may have set to anything the slot's type
// accepts), the children cache, new nodes made by the library's constructor, the escaping native, and the
// detaching of a node's children when a document forgets them.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace korvex {
class ArrayObject;
class MethodEnv;
}  // namespace korvex

namespace scripts_platform::xml {

inline constexpr uint32_t kElementNode = 1;
inline constexpr uint32_t kTextNode = 3;

inline korvex::Atom textAtom(korvex::String* text) {
  return text ? text->toAtom() : korvex::kNullObjectAtom;
}

// The node (or null) in slot of node.
korvex::ScriptObject* link(korvex::ScriptObject* node, uint32_t slot);
void setLink(korvex::ScriptObject* node, uint32_t slot, korvex::ScriptObject* value);
korvex::String* textSlot(korvex::ScriptObject* node, uint32_t slot);
// The children cache, null until childNodes is first read.
korvex::ArrayObject* cache(korvex::ScriptObject* node);

// new XMLNode(type, value).
korvex::ScriptObject* newNode(korvex::MethodFrame* frame, uint32_t type, korvex::String* value);
// The library's escape of output text (null as the empty text).
korvex::String* escape(korvex::MethodFrame* frame, korvex::String* text);

// Forgets every child that still names parent as its parent, from firstChild along nextSibling: its
// parentNode and both siblings become null (its own children stay). Ends at the first node that names
// another parent, so a script-made sibling cycle ends too.
void detachChildren(korvex::MethodEnv* env, korvex::ScriptObject* parent);

// A null receiver of a member call: TypeError 1009, as script code meets it.
korvex::ScriptObject* receiver(korvex::MethodEnv* env, korvex::ScriptObject* node);

}  // namespace scripts_platform::xml
