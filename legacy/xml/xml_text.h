// The legacy XML text form: parsing a text into a document (the player's UTF-16 tokenizer scans it, this
// builds the tree and keeps the status), writing a tree as text, and the entity rules of both directions.
//
// Parse statuses: 0 no error, -2 an unterminated CDATA section, -3 XML declaration, -4 DOCTYPE, -5 comment,
// -6 a malformed element, -7 out of memory, -8 an unterminated attribute value, -9 a start tag without its
// end tag, -10 an end tag without its start tag. A parse stops at the first error; the nodes made so far
// stay in the document.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/xml/xml_node.h"

namespace coreplayer {

enum XmlParseStatus : int32_t {
  kXmlParseOk = 0,
  kXmlParseUnmatchedStart = -9,
  kXmlParseUnmatchedEnd = -10,
};

// The document's reset and the parse of the text: declarations concatenated in xmlDecl, the DOCTYPE
// kept, elements with an "id" stored by it on the document's object (below version 8) or its "idMap"
// (from 8), except the ids "__proto__", "__resolve", "__constructor__" and "constructor", which would
// change what the object inherits or how it resolves names.
//   void parseXml(XmlDocument* document, StringRep16* text, LegacyBridge& bridge);  (xml_node.h)

// The ignore-white flag of a parse: the document's own state, else the Boolean of an "ignoreWhite" property
// found through the prototype of its script object (false when absent or undefined).
bool resolveXmlIgnoreWhite(LegacyBridge& bridge, XmlDocument* document);

// Appends the node's text form (an element's attributes in document order, children in order, an element
// without children as "<name />"; any other node its escaped value) to the buffer. The tree is walked
// with an explicit stack.
void serializeNode(LegacyBridge& bridge, XmlNode* node, std::u16string& buffer);
// The document's XML declaration and DOCTYPE (each when not empty), then serializeNode of the document.
void serializeDocument(LegacyBridge& bridge, XmlDocument* document, std::u16string& buffer);
// The buffer as one string of the content version (a text too long for a string ends the process as a
// too-large allocation).
VexilString16 xmlBufferText(LegacyBridge& bridge, const std::u16string& buffer);

// The string with the double quote, '&', the apostrophe, '<' and '>' written as entities; the string
// itself when it holds none of them.
VexilString16 escapeXmlText(LegacyBridge& bridge, const VexilString16& s);
// Appends the string escaped as escapeXmlText escapes it.
void appendEscapedXml(std::u16string& buffer, const char16_t* units, size_t length);
// The string with its entities decoded (lt, gt, amp, quot, apos, nbsp, "&#" decimal and "&#x"
// hexadecimal references; anything else stays as written).
VexilString16 decodeXmlEntities(LegacyBridge& bridge, const VexilString16& s);

}  // namespace coreplayer
