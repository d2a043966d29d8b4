// Markup text to E4X nodes, in two layers: XmlScanner, a forward-only tokenizer over a VM string that
// yields one XmlScanTag per call, and buildFromMarkup, which links the tokens into a node tree. The parser
// is lenient (text, comments and several elements may stand around the elements); every fault it does see
// is a TypeError through the toplevel. Nothing recurses on the input: the scanner and the builder loop,
// and a DOCTYPE is skipped without ever reading anything it names.
#pragma once

#include <cstdint>

#include "vm/core/guarded_list.h"
#include "vm/lib/e4x_node.h"

namespace korvex {

class AvmCore;
class Namespace;
class String;
class Toplevel;

enum XmlTokenType : int32_t {
  kXmlTokenTag = 1,  // start or end tag (an end tag's name begins with '/')
  kXmlTokenText = 3,
  kXmlTokenCData = 4,
  kXmlTokenInstruction = 7,
  kXmlTokenComment = 8,
  kXmlTokenDoctype = 10,
  kXmlTokenDeclaration = 13,
};

enum XmlScanStatus : int32_t {
  kXmlScanToken = 0,
  kXmlScanEnd = -1,
  kXmlScanUnterminatedCData = -2,
  kXmlScanUnterminatedDeclaration = -3,
  kXmlScanUnterminatedDoctype = -4,
  kXmlScanUnterminatedComment = -5,
  kXmlScanMalformedElement = -6,
  kXmlScanUnterminatedAttribute = -8,
  kXmlScanUnterminatedInstruction = -11,
};

// One token: its text (the tag name, the text, the section's or comment's content, the instruction's
// text between "<?" and "?>", the whole DOCTYPE), its type, the "/>" flag and a tag's (name, value)
// attribute pairs in source order. Lives on the native stack.
struct XmlScanTag {
  explicit XmlScanTag(QZgc::GC* gc) : attributes(gc, 8) {}
  void clear();

  String* text = nullptr;
  int32_t type = 0;
  bool empty = false;
  RCList<String> attributes;
};

class XmlScanner {
 public:
  // Unless the content's compatibility bit 0x80 is set, the source ends at its first NUL.
  XmlScanner(Toplevel* toplevel, String* source);

  // Back to the start, with the whitespace mode.
  void setWhitespaceMode(bool ignoreWhitespace);
  void setTrimText(bool trim) { trimText_ = trim; }
  // A status of XmlScanStatus; on kXmlScanToken the tag holds the token and the position is after it.
  int32_t next(XmlScanTag& tag);
  // source[start, end) with entity and character references decoded; interned when asked.
  String* decodeRange(int32_t start, int32_t end, bool intern);
  // False when the end of the source was reached.
  bool skipWhitespace();
  // The text being read (the source itself, or its part before the first NUL): a holder of the scanner
  // keeps it alive.
  String* source() const { return source_; }

 private:
  uint32_t at(int32_t i) const;
  bool startsWith(int32_t position, const char* text) const;
  // The index of the ASCII text at or after from, or -1.
  int32_t find(const char* text, int32_t from) const;
  int32_t scanTag(XmlScanTag& tag);

  AvmCore* core_;
  String* source_;
  int32_t position_ = 0;
  bool ignoreWhitespace_ = false;
  bool trimText_ = false;
};

// The tree of markup. With a default namespace, the text is the content of a wrapper element "parent" in
// that namespace (which it declares), and the wrapper is the result; without one, the first node becomes
// the root. Null for a null source (or markup without any node when there is no wrapper). TypeErrors:
// 1090 malformed element, 1091 to 1095 and 1097 unterminated constructs, 1083, 1084, 1104 from names and
// attributes, 1085 for a wrong or missing end tag, 1088 for an end tag that would close the wrapper or
// a node that has no open element to join, 1082 when an end tag rule needs a default namespace and none
// is set.
XmlTreeNode* buildFromMarkup(Toplevel* toplevel, String* source, Namespace* defaultNamespace,
                             const XmlSettings& settings, Namespace* publicNs);

}  // namespace korvex
