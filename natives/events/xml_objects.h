// XMLTagObject: the native half of the package-internal XMLTag, the token that XMLParser fills: its node
// type, the empty-element flag, its text and its attribute object. XMLParserObject: the native half of
// XMLParser, the tokenizer state over one source text, replaced by every startParse.
// Header-only: the platform library's tables size them in every executable.
#pragma once

#include <cstdint>
#include <memory>

#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_parser.h"

namespace coreplayer {

class XMLTagObject : public korvex::ScriptObject {
 public:
  XMLTagObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ScriptObject(vtable, delegate) {
    attrs = korvex::kUndefinedAtom;
  }
  ~XMLTagObject() override { value = nullptr; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    ScriptObject::gcTrace(gc, cursor);
    value.trace(gc);
    attrs.trace(gc);
    return false;
  }

  uint32_t type = 0;
  uint8_t empty = 0;
  QZgc::RCMember<korvex::String> value;
  QZgc::AtomMember attrs;  // an Object of the attributes, or null
};

class XMLParserObject : public korvex::ScriptObject {
 public:
  XMLParserObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
  ~XMLParserObject() override { source = nullptr; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    ScriptObject::gcTrace(gc, cursor);
    source.trace(gc);
    return false;
  }

  // Null until the first startParse; `source` holds the text the scanner reads.
  std::unique_ptr<korvex::XmlScanner> scanner;
  QZgc::RCMember<korvex::String> source;
};

}  // namespace coreplayer
