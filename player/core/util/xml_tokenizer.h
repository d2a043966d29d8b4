// The player's own small XML tokenizer (independent of the script VM's XML support): it cuts a text into
// element tags with their attributes, text runs, the XML declaration, DOCTYPE and CDATA sections, skips
// comments, decodes entities and reports malformed input with fixed negative codes. `XmlTokenizer` reads
// 8-bit text and copies every token; `XmlTokenizer16` reads UTF-16 text and reports tokens as offsets into
// the source. The content version changes a few rules (white space at the end, line breaks in attribute
// values, how numeric references are written). Plain memory comes from QZgc::systemAlloc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

enum XmlTokenKind : int32_t {
  kXmlTokenNone = 0,
  kXmlTokenElement = 1,  // opening, closing (name begins with '/') or empty-element tag
  kXmlTokenText = 3,
  kXmlTokenDeclaration = 4,
  kXmlTokenDoctype = 5,
  kXmlTokenCdata = 6,
};

// Results of nextToken.
enum XmlResult : int32_t {
  kXmlOk = 0,
  kXmlEnd = -1,
  kXmlUnterminatedCdata = -2,
  kXmlUnterminatedDeclaration = -3,
  kXmlUnterminatedDoctype = -4,
  kXmlUnterminatedComment = -5,
  kXmlMalformedTag = -6,
  kXmlOutOfMemory = -7,  // kept for callers; plain allocation ends the process instead of failing
  kXmlBadAttributeValue = -8,
};

// The 8-bit entity table: entries of the replacement byte, the entity name and a NUL, ended by a zero
// byte in place of a replacement. This system's table holds amp, quot, apos, lt, gt and nbsp (0xA0).
const char* xmlEntityTable();

struct XmlAttribute {
  XmlAttribute* next;
  char* name;  // owned, NUL-terminated
  char* value;
};

class XmlToken {
 public:
  XmlToken() { construct(); }
  ~XmlToken() { clear(); }
  XmlToken(const XmlToken&) = delete;
  XmlToken& operator=(const XmlToken&) = delete;

  // The empty token (no text, no attributes); does not free anything.
  void construct();
  // Frees the text copy and the attributes, resets kind and flags.
  void clear();
  // Prepends an attribute; name and value (QZgc::systemAlloc memory) pass to the token.
  void addAttribute(char* name, char* value);
  // Names compare ignoring ASCII case; the newest attribute of a name wins.
  const char* getAttribute(const char* name) const;
  // Decimal text to number, trailing text allowed.
  bool getAttributeNumber(const char* name, double* out) const;
  // Radix 10, trailing text allowed.
  bool getAttributeInt(const char* name, int32_t* out) const;

  // Copies n bytes as the token text: into the inline buffer below 32 bytes, else onto the heap.
  void setText(const char* bytes, size_t n);

  const char* text() const { return text_ ? text_ : ""; }
  char* mutableText() { return text_; }
  int32_t kind = kXmlTokenNone;
  bool emptyElement = false;
  XmlAttribute* attributes = nullptr;  // newest first

 private:
  void freeText();
  char inline_[32];
  char* text_ = nullptr;
};

class XmlTokenizer {
 public:
  XmlTokenizer() = default;
  ~XmlTokenizer();
  XmlTokenizer(const XmlTokenizer&) = delete;
  XmlTokenizer& operator=(const XmlTokenizer&) = delete;

  // Frees the previous owned copy; copies text when copy is set (else the caller keeps it alive).
  void setSource(const char* text, int32_t contentVersion, bool codePageEntities, bool copy, bool skipWhite);
  int32_t nextToken(XmlToken* token, const char* entityTable);
  // In place: the text never grows.
  void decodeEntities(char* text, const char* entityTable) const;

  // Off by default: every run of white space in a text token becomes one space.
  bool collapseWhite = false;
  size_t position() const { return static_cast<size_t>(pos_ - source_); }

 private:
  int32_t readTag(XmlToken* token, const char* entityTable);
  char* copyDecoded(const char* p, size_t n, const char* entityTable) const;

  char* owned_ = nullptr;
  const char* source_ = nullptr;
  const char* pos_ = nullptr;
  bool skipWhite_ = false;
  int32_t version_ = 0;
  bool codePageEntities_ = false;
};

struct XmlAttribute16 {
  XmlAttribute16* next;
  char16_t* name;  // owned, zero-terminated, already decoded
  char16_t* value;
};

class XmlToken16 {
 public:
  XmlToken16() { construct(); }
  ~XmlToken16() { clear(); }
  XmlToken16(const XmlToken16&) = delete;
  XmlToken16& operator=(const XmlToken16&) = delete;

  void construct();
  void clear();
  void addAttribute(char16_t* name, char16_t* value);

  int32_t kind = kXmlTokenNone;
  bool emptyElement = false;
  bool hasEntities = false;  // a text token holding '&': the caller decodes it
  bool closingTag = false;
  XmlAttribute16* attributes = nullptr;  // newest first
  // The token's text in the source: the tag name, the text run, the CDATA body, or the declaration and
  // DOCTYPE from '<' through '>'. In UTF-16 units from the start of the source.
  size_t start = 0;
  size_t length = 0;
};

class XmlTokenizer16 {
 public:
  // source is zero-terminated; the caller keeps it alive.
  void init(const char16_t* source, int32_t contentVersion, bool codePageEntities, bool skipWhite);
  int32_t nextToken(XmlToken16* token);
  // In place, zero-terminated: the text never grows.
  void decodeEntities(char16_t* text) const;

 private:
  int32_t readTag(XmlToken16* token);
  char16_t* copyUnits(const char16_t* p, size_t n, bool decode) const;

  const char16_t* source_ = nullptr;
  const char16_t* pos_ = nullptr;
  bool skipWhite_ = false;
  int32_t version_ = 0;
  bool codePageEntities_ = false;
};

}  // namespace coreplayer
