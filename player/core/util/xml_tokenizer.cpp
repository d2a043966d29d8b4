// Both tokenizers share one scanner, written once over the character type: it finds where each construct
// starts and ends and hands the pieces to a sink, which copies (8-bit) or records offsets (UTF-16). Entity
// decoding is in place and never lets a replacement grow past the reference it replaces, so a buffer sized
// for the raw text always holds the decoded one.
#include "player/core/util/xml_tokenizer.h"

#include <cstring>

#include "player/core/util/c_string.h"
#include "player/core/util/code_page.h"
#include "player/core/util/number_text.h"
#include "player/core/util/utf16.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

const char kEntityTable[] =
    "&amp\0"
    "\"quot\0"
    "'apos\0"
    "<lt\0"
    ">gt\0"
    "\xA0nbsp\0";  // the array's own terminating NUL ends the table

template <typename Ch>
bool isXmlWhite(Ch c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// ASCII prefix, case folded on both sides when noCase is set.
template <typename Ch>
bool startsWith(const Ch* p, const char* prefix, bool noCase) {
  for (; *prefix; p++, prefix++) {
    uint32_t c = static_cast<uint32_t>(*p);
    uint32_t want = static_cast<uint8_t>(*prefix);
    if (noCase && c < 128) c = foldLower(static_cast<uint8_t>(c));
    if (noCase) want = foldLower(static_cast<uint8_t>(want));
    if (c != want) return false;  // also stops at the end of the text, which is never a prefix byte
  }
  return true;
}

// The first occurrence of the ASCII marker from p on, or null.
template <typename Ch>
const Ch* findMarker(const Ch* p, const char* marker) {
  for (; *p; p++) {
    if (static_cast<uint32_t>(*p) == static_cast<uint8_t>(marker[0]) && startsWith(p, marker, false))
      return p;
  }
  return nullptr;
}

// The scanner. A sink receives: text(p, n); special(kind, p, n) for declarations, DOCTYPEs and CDATA
// bodies; tagName(p, n); attribute(name, nameLength, value, valueLength). pos is moved past each token
// read and left at the construct that failed.
template <typename Ch, typename Sink>
int32_t scanToken(const Ch*& pos, bool skipWhite, int32_t version, Sink& sink, bool* emptyElement) {
  for (;;) {
    if (!*pos) return kXmlEnd;
    if (skipWhite) {
      const Ch* q = pos;
      while (isXmlWhite(*q)) q++;
      if (*q == '<' || !*q) {
        pos = q;
        // Older content still gets one empty text token for white space at the very end.
        if (!*q && version >= 6) return kXmlEnd;
      }
    }
    const Ch* p = pos;
    if (*p != '<') {
      const Ch* q = p;
      while (*q && *q != '<') q++;
      sink.text(p, static_cast<size_t>(q - p));
      pos = q;
      return kXmlOk;
    }
    if (startsWith(p, "<?xml", true)) {
      const Ch* end = findMarker(p + 5, "?>");
      if (!end) return kXmlUnterminatedDeclaration;
      sink.special(kXmlTokenDeclaration, p, static_cast<size_t>(end + 2 - p));
      pos = end + 2;
      return kXmlOk;
    }
    if (startsWith(p, "<!DOCTYPE", true)) {
      // Internal subsets hold declarations in brackets of their own: the DOCTYPE ends at the '>' that
      // balances its '<'.
      int64_t depth = 1;
      const Ch* q = p + 9;
      for (; *q; q++) {
        if (*q == '<') depth++;
        if (*q == '>' && --depth == 0) break;
      }
      if (!*q) return kXmlUnterminatedDoctype;
      sink.special(kXmlTokenDoctype, p, static_cast<size_t>(q + 1 - p));
      pos = q + 1;
      return kXmlOk;
    }
    if (startsWith(p, "<![CDATA[", true)) {
      const Ch* end = findMarker(p + 9, "]]>");
      if (!end) return kXmlUnterminatedCdata;
      sink.special(kXmlTokenCdata, p + 9, static_cast<size_t>(end - (p + 9)));
      pos = end + 3;
      return kXmlOk;
    }
    if (startsWith(p, "<!--", false)) {
      const Ch* end = findMarker(p + 4, "-->");
      if (!end) return kXmlUnterminatedComment;
      pos = end + 3;
      continue;  // comments are skipped: read the next token
    }

    // An element tag. The name ends at white space, '>' or a "/>"; any other '/' belongs to it.
    const Ch* name = p + 1;
    const Ch* q = name;
    while (*q && !isXmlWhite(*q) && *q != '>' && !(*q == '/' && q[1] == '>')) q++;
    if (!*q || q == name) {
      pos = q;
      return kXmlMalformedTag;
    }
    sink.tagName(name, static_cast<size_t>(q - name));
    for (;;) {
      while (isXmlWhite(*q)) q++;
      if (*q == '/' && q[1] == '>') {
        *emptyElement = true;
        pos = q + 2;
        return kXmlOk;
      }
      if (*q == '>') {
        pos = q + 1;
        return kXmlOk;
      }
      if (!*q) break;
      const Ch* attrName = q;
      while (*q && !isXmlWhite(*q) && *q != '=' && *q != '>') q++;
      if (!*q || q == attrName) break;
      size_t attrNameLength = static_cast<size_t>(q - attrName);
      while (isXmlWhite(*q)) q++;
      if (*q != '=') break;
      q++;
      while (isXmlWhite(*q)) q++;
      if (*q != '"' && *q != '\'') break;
      Ch quote = *q++;
      const Ch* value = q;
      for (; *q != quote; q++) {
        if (!*q || *q == '<' || (version <= 6 && (*q == '\n' || *q == '\r'))) {
          pos = q;
          return kXmlBadAttributeValue;
        }
      }
      sink.attribute(attrName, attrNameLength, value, static_cast<size_t>(q - value));
      q++;
    }
    pos = q;
    return kXmlMalformedTag;
  }
}

// The value of a numeric reference ("#" decimal digits, or "#x" hexadecimal digits, other text after the
// digits tolerated) as 16 bits, or -1 when the name is no numeric reference or gives 0.
template <typename Ch>
int32_t numericReference(const Ch* name, size_t n) {
  if (n < 2 || name[0] != '#') return -1;
  size_t i = 1;
  uint32_t radix = 10;
  if (name[1] == 'x') {
    radix = 16;
    i = 2;
  }
  uint32_t v = 0;
  size_t digits = 0;
  for (; i < n; i++, digits++) {
    uint32_t c = static_cast<uint32_t>(name[i]);
    int d = c < 128 ? hexDigitValue(static_cast<int>(c)) : -1;
    if (d < 0 || (radix == 10 && d > 9)) break;
    v = v * radix + static_cast<uint32_t>(d);
  }
  v &= 0xFFFF;
  // A NUL written into a C string would cut the text after it: a reference to 0 stays as it is.
  if (digits == 0 || v == 0) return -1;
  return static_cast<int32_t>(v);
}

// The one or two bytes of a reference value, the high byte first; answers their count.
int referenceBytes(uint32_t v, char* out) {
  if (v < 256) {
    out[0] = static_cast<char>(v);
    return 1;
  }
  out[0] = static_cast<char>(v >> 8);
  out[1] = static_cast<char>(v & 0xFF);
  return 2;
}

// In-place decoding over the character type: at each '&' the text up to the next ';' is the reference
// name, and replace(name, n, out) answers the units (at most 8) that stand for it, or 0 to leave it.
template <typename Ch, typename Replace>
void decodeInPlace(Ch* text, Replace replace) {
  if (!text) return;
  Ch* w = text;
  const Ch* r = text;
  const Ch* semi = nullptr;  // the next ';' at or after r, searched once per run of references
  while (*r) {
    if (*r != '&') {
      *w++ = *r++;
      continue;
    }
    if (!semi || semi <= r) {
      semi = r + 1;
      while (*semi && *semi != ';') semi++;
      if (!*semi) break;  // no ';' left: no further reference can decode
    }
    Ch out[8];
    size_t n = static_cast<size_t>(semi - (r + 1));
    size_t k = replace(r + 1, n, out);
    if (k == 0 || k > n + 2) {
      *w++ = *r++;
      continue;
    }
    for (size_t i = 0; i < k; i++) *w++ = out[i];
    r = semi + 1;
  }
  if (w != r) {
    while (*r) *w++ = *r++;
    *w = 0;
  }
}

char* copyBytes(const char* p, size_t n) {
  char* s = allocCString(n + 1);
  std::memcpy(s, p, n);
  s[n] = 0;
  return s;
}

}  // namespace

const char* xmlEntityTable() {
  return kEntityTable;
}

// ---- XmlToken

void XmlToken::construct() {
  kind = kXmlTokenNone;
  emptyElement = false;
  attributes = nullptr;
  text_ = nullptr;
  inline_[0] = 0;
}

void XmlToken::freeText() {
  if (text_ && text_ != inline_) QZgc::systemFree(text_);
  text_ = nullptr;
}

void XmlToken::clear() {
  freeText();
  while (attributes) {
    XmlAttribute* a = attributes;
    attributes = a->next;
    QZgc::systemFree(a->name);
    QZgc::systemFree(a->value);
    QZgc::systemFree(a);
  }
  kind = kXmlTokenNone;
  emptyElement = false;
}

void XmlToken::setText(const char* bytes, size_t n) {
  freeText();
  char* dst = n < sizeof(inline_) ? inline_ : allocCString(n + 1);
  std::memcpy(dst, bytes, n);
  dst[n] = 0;
  text_ = dst;
}

void XmlToken::addAttribute(char* name, char* value) {
  auto* a = static_cast<XmlAttribute*>(QZgc::systemAlloc(sizeof(XmlAttribute), 0));
  a->next = attributes;
  a->name = name;
  a->value = value;
  attributes = a;
}

const char* XmlToken::getAttribute(const char* name) const {
  for (const XmlAttribute* a = attributes; a; a = a->next) {
    if (equalsNoCase(a->name, name)) return a->value;
  }
  return nullptr;
}

bool XmlToken::getAttributeNumber(const char* name, double* out) const {
  const char* v = getAttribute(name);
  return v && textToNumber(v, out, false);
}

bool XmlToken::getAttributeInt(const char* name, int32_t* out) const {
  const char* v = getAttribute(name);
  return v && parseIntegerRadix(v, out, 10, false);
}

// ---- XmlTokenizer

XmlTokenizer::~XmlTokenizer() {
  if (owned_) QZgc::systemFree(owned_);
}

void XmlTokenizer::setSource(const char* text, int32_t contentVersion, bool codePageEntities, bool copy,
                             bool skipWhite) {
  if (owned_) QZgc::systemFree(owned_);
  owned_ = nullptr;
  if (text && copy) owned_ = duplicateString(text);
  source_ = owned_ ? owned_ : text;
  pos_ = source_;
  version_ = contentVersion;
  codePageEntities_ = codePageEntities;
  skipWhite_ = skipWhite;
}

char* XmlTokenizer::copyDecoded(const char* p, size_t n, const char* entityTable) const {
  char* s = copyBytes(p, n);
  decodeEntities(s, entityTable);
  return s;
}

int32_t XmlTokenizer::nextToken(XmlToken* token, const char* entityTable) {
  token->clear();
  if (!pos_) return kXmlEnd;
  struct Sink {
    XmlTokenizer* self;
    XmlToken* token;
    const char* table;
    void text(const char* p, size_t n) {
      token->kind = kXmlTokenText;
      token->setText(p, n);
      char* t = token->mutableText();
      if (self->collapseWhite) {
        char* w = t;
        for (const char* r = t; *r;) {
          if (isXmlWhite(*r)) {
            *w++ = ' ';
            while (isXmlWhite(*r)) r++;
          } else {
            *w++ = *r++;
          }
        }
        *w = 0;
      }
      self->decodeEntities(t, table);
    }
    void special(int32_t kind, const char* p, size_t n) {
      token->kind = kind;
      token->setText(p, n);
    }
    void tagName(const char* p, size_t n) {
      token->kind = kXmlTokenElement;
      token->setText(p, n);
      self->decodeEntities(token->mutableText(), table);
    }
    void attribute(const char* name, size_t nameLength, const char* value, size_t valueLength) {
      token->addAttribute(self->copyDecoded(name, nameLength, table),
                          self->copyDecoded(value, valueLength, table));
    }
  } sink{this, token, entityTable};
  return scanToken(pos_, skipWhite_, version_, sink, &token->emptyElement);
}

void XmlTokenizer::decodeEntities(char* text, const char* entityTable) const {
  const int32_t version = version_;
  const bool codePage = codePageEntities_;
  decodeInPlace(text, [&](const char* name, size_t n, char* out) -> size_t {
    if (n == 0) return 0;
    if (name[0] != '#') {
      if (!entityTable) return 0;
      for (const char* e = entityTable; *e;) {
        const char* entryName = e + 1;
        size_t len = std::strlen(entryName);
        if (len == n && compareNoCaseN(entryName, name, n) == 0) {
          out[0] = e[0];
          return 1;
        }
        e = entryName + len + 1;
      }
      return 0;
    }
    int32_t v = numericReference(name, n);
    if (v < 0) return 0;
    char bytes[3] = {};
    int count = referenceBytes(static_cast<uint32_t>(v), bytes);
    if (version <= 5) {
      std::memcpy(out, bytes, static_cast<size_t>(count));
      return static_cast<size_t>(count);
    }
    if (codePage) {
      char* utf8 = textEncodingToUtf8(bytes, kTextSystemCodePage);
      size_t len = std::strlen(utf8);
      if (len > 8) len = 0;
      std::memcpy(out, utf8, len);
      QZgc::systemFree(utf8);
      return len;
    }
    return static_cast<size_t>(encodeUtf8CodePoint(static_cast<uint32_t>(v), out));
  });
}

// ---- XmlToken16

void XmlToken16::construct() {
  kind = kXmlTokenNone;
  emptyElement = hasEntities = closingTag = false;
  attributes = nullptr;
  start = length = 0;
}

void XmlToken16::clear() {
  while (attributes) {
    XmlAttribute16* a = attributes;
    attributes = a->next;
    QZgc::systemFree(a->name);
    QZgc::systemFree(a->value);
    QZgc::systemFree(a);
  }
  construct();
}

void XmlToken16::addAttribute(char16_t* name, char16_t* value) {
  auto* a = static_cast<XmlAttribute16*>(QZgc::systemAlloc(sizeof(XmlAttribute16), 0));
  a->next = attributes;
  a->name = name;
  a->value = value;
  attributes = a;
}

// ---- XmlTokenizer16

void XmlTokenizer16::init(const char16_t* source, int32_t contentVersion, bool codePageEntities,
                          bool skipWhite) {
  source_ = pos_ = source;
  version_ = contentVersion;
  codePageEntities_ = codePageEntities;
  skipWhite_ = skipWhite;
}

char16_t* XmlTokenizer16::copyUnits(const char16_t* p, size_t n, bool decode) const {
  if (n > 0x7FFFFFFEu / sizeof(char16_t)) QZgc::abortTooLargeAllocation();
  auto* s = static_cast<char16_t*>(QZgc::systemAlloc((n + 1) * sizeof(char16_t), 0));
  std::memcpy(s, p, n * sizeof(char16_t));
  s[n] = 0;
  if (decode) decodeEntities(s);
  return s;
}

int32_t XmlTokenizer16::nextToken(XmlToken16* token) {
  token->clear();
  if (!pos_) return kXmlEnd;
  struct Sink {
    XmlTokenizer16* self;
    XmlToken16* token;
    void place(const char16_t* p, size_t n) {
      token->start = static_cast<size_t>(p - self->source_);
      token->length = n;
    }
    void text(const char16_t* p, size_t n) {
      token->kind = kXmlTokenText;
      place(p, n);
      for (size_t i = 0; i < n && !token->hasEntities; i++) token->hasEntities = p[i] == '&';
    }
    void special(int32_t kind, const char16_t* p, size_t n) {
      token->kind = kind;
      place(p, n);
    }
    void tagName(const char16_t* p, size_t n) {
      token->kind = kXmlTokenElement;
      token->closingTag = p[0] == '/';
      place(p, n);
    }
    static bool holdsAmpersand(const char16_t* p, size_t n) {
      for (size_t i = 0; i < n; i++) {
        if (p[i] == '&') return true;
      }
      return false;
    }
    void attribute(const char16_t* name, size_t nameLength, const char16_t* value, size_t valueLength) {
      token->addAttribute(self->copyUnits(name, nameLength, holdsAmpersand(name, nameLength)),
                          self->copyUnits(value, valueLength, holdsAmpersand(value, valueLength)));
    }
  } sink{this, token};
  return scanToken(pos_, skipWhite_, version_, sink, &token->emptyElement);
}

void XmlTokenizer16::decodeEntities(char16_t* text) const {
  static const struct {
    const char* name;
    char16_t unit;
  } kNames[] = {{"amp", '&'}, {"apos", '\''}, {"gt", '>'}, {"lt", '<'}, {"nbsp", 0xA0}, {"quot", '"'}};
  const bool codePage = version_ >= 6 && codePageEntities_;
  decodeInPlace(text, [&](const char16_t* name, size_t n, char16_t* out) -> size_t {
    for (const auto& e : kNames) {
      if (std::strlen(e.name) == n && startsWith(name, e.name, false)) {
        out[0] = e.unit;
        return 1;
      }
    }
    int32_t v = numericReference(name, n);
    if (v < 0) return 0;
    if (!codePage) {
      out[0] = static_cast<char16_t>(v);
      return 1;
    }
    char bytes[3] = {};
    referenceBytes(static_cast<uint32_t>(v), bytes);
    char* utf8 = textEncodingToUtf8(bytes, kTextSystemCodePage);
    char16_t buffer[9];
    size_t k = static_cast<size_t>(utf8ToUtf16Into(utf8, static_cast<int32_t>(std::strlen(utf8)), buffer, 9));
    std::memcpy(out, buffer, k * sizeof(char16_t));
    QZgc::systemFree(utf8);
    return k;
  });
}

}  // namespace coreplayer
