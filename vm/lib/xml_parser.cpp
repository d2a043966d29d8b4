// The markup scanner and the tree builder.
#include "vm/lib/xml_parser.h"

#include <cstring>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/namespace.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kNoNulCutBit = 0x80;
constexpr uint32_t kStrictEndTagBit = 0x4000;
// Texts this short are interned, so that repeated texts share one string.
constexpr int32_t kInternedTextLength = 31;

constexpr int32_t kMalformedElement = 1090;
constexpr int32_t kUnterminatedCData = 1091;
constexpr int32_t kUnterminatedDeclaration = 1092;
constexpr int32_t kUnterminatedDoctype = 1093;
constexpr int32_t kUnterminatedComment = 1094;
constexpr int32_t kUnterminatedAttribute = 1095;
constexpr int32_t kUnterminatedInstruction = 1097;
constexpr int32_t kEndTagMismatch = 1085;
constexpr int32_t kNotWellFormed = 1088;

bool isWhitespace(uint32_t u) {
  return u == '\t' || u == '\n' || u == '\r' || u == ' ';
}

// The six entities of markup text (case-sensitive).
struct Entity {
  const char* name;
  char16_t unit;
};
constexpr Entity kEntities[] = {{"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''},
                                {"lt", u'<'},  {"gt", u'>'},   {"nbsp", u'\u00A0'}};

int32_t hexDigit(uint32_t u) {
  if (u >= '0' && u <= '9') return int32_t(u - '0');
  if (u >= 'a' && u <= 'f') return int32_t(u - 'a' + 10);
  if (u >= 'A' && u <= 'F') return int32_t(u - 'A' + 10);
  return -1;
}

String* trimWhitespace(String* s) {
  int32_t start = 0;
  int32_t end = s->length();
  while (start < end && isWhitespace(s->charAt(start))) start++;
  while (end > start && isWhitespace(s->charAt(end - 1))) end--;
  return start == 0 && end == s->length() ? s : s->substring(start, end);
}

}  // namespace

void XmlScanTag::clear() {
  text = nullptr;
  type = 0;
  empty = false;
  attributes.clear();
}

XmlScanner::XmlScanner(Toplevel* toplevel, String* source) : core_(toplevel->core()), source_(source) {
  if (!(toplevel->compatibilityBits() & kNoNulCutBit)) {
    int32_t nul = source_->indexOfChar(0, 0, source_->length());
    if (nul >= 0) source_ = nul == 0 ? core_->emptyString() : source_->substring(0, nul);
  }
}

uint32_t XmlScanner::at(int32_t i) const {
  return source_->charAt(i);
}

void XmlScanner::setWhitespaceMode(bool ignoreWhitespace) {
  position_ = 0;
  ignoreWhitespace_ = ignoreWhitespace;
}

bool XmlScanner::skipWhitespace() {
  const int32_t len = source_->length();
  while (position_ < len && isWhitespace(at(position_))) position_++;
  return position_ < len;
}

bool XmlScanner::startsWith(int32_t position, const char* text) const {
  return xmlKeywordAt(source_, position, text);
}

int32_t XmlScanner::find(const char* text, int32_t from) const {
  return source_->indexOfLatin1(text, int32_t(std::strlen(text)), from, source_->length());
}

int32_t XmlScanner::next(XmlScanTag& tag) {
  tag.clear();
  const int32_t len = source_->length();
  if (position_ >= len) return kXmlScanEnd;
  if (ignoreWhitespace_ && !skipWhitespace()) return kXmlScanEnd;
  const int32_t p = position_;
  if (at(p) != '<') {
    int32_t end = source_->indexOfChar('<', p + 1, len);
    if (end < 0) end = len;
    String* text = decodeRange(p, end, false);
    if (ignoreWhitespace_ && trimText_) text = trimWhitespace(text);
    tag.text = text;
    tag.type = kXmlTokenText;
    position_ = end;
    return kXmlScanToken;
  }
  // Each construct: where its content starts, the text that ends it, its type and its fault.
  struct Form {
    const char* start;
    int32_t contentOffset;
    const char* end;
    int32_t type;
    int32_t fault;
  };
  static constexpr Form kForms[] = {
      {"<?xml ", 2, "?>", kXmlTokenDeclaration, kXmlScanUnterminatedDeclaration},
      {"<![CDATA[", 9, "]]>", kXmlTokenCData, kXmlScanUnterminatedCData},
      {"<?", 2, "?>", kXmlTokenInstruction, kXmlScanUnterminatedInstruction},
      {"<!--", 4, "-->", kXmlTokenComment, kXmlScanUnterminatedComment},
  };
  if (startsWith(p, "<!DOCTYP")) {
    // Nested '<' '>' pairs (an internal subset) belong to the declaration; nothing in it is read.
    int32_t depth = 0;
    int32_t i = p + 1;
    for (; i < len; i++) {
      uint32_t c = at(i);
      if (c == '<') {
        depth++;
      } else if (c == '>') {
        if (depth == 0) break;
        depth--;
      }
    }
    if (i >= len) return kXmlScanUnterminatedDoctype;
    tag.text = source_->substring(p, i + 1);
    tag.type = kXmlTokenDoctype;
    position_ = i + 1;
    return kXmlScanToken;
  }
  for (const Form& f : kForms) {
    if (!startsWith(p, f.start)) continue;
    // The end is searched after the whole opening text ("<?xml " included).
    int32_t end = find(f.end, p + int32_t(std::strlen(f.start)));
    if (end < 0) return f.fault;
    tag.text = source_->substring(p + f.contentOffset, end);
    tag.type = f.type;
    position_ = end + int32_t(std::strlen(f.end));
    return kXmlScanToken;
  }
  return scanTag(tag);
}

int32_t XmlScanner::scanTag(XmlScanTag& tag) {
  const int32_t len = source_->length();
  auto closesEmpty = [&](int32_t i) { return at(i) == '/' && i + 1 < len && at(i + 1) == '>'; };
  auto skip = [&](int32_t& i) {
    while (i < len && isWhitespace(at(i))) i++;
    return i < len;
  };
  const int32_t nameStart = position_ + 1;
  int32_t i = nameStart;
  while (i < len && at(i) != '>' && !isWhitespace(at(i)) && !closesEmpty(i)) i++;
  if (i >= len || i == nameStart) return kXmlScanMalformedElement;
  tag.text = decodeRange(nameStart, i, true);
  tag.type = kXmlTokenTag;
  if (!skip(i)) return kXmlScanMalformedElement;
  for (;;) {
    uint32_t c = at(i);
    if (closesEmpty(i)) {
      tag.empty = true;
      position_ = i + 2;
      return kXmlScanToken;
    }
    if (c == '>') {
      position_ = i + 1;
      return kXmlScanToken;
    }
    if (c == '=' || isWhitespace(c)) return kXmlScanMalformedElement;
    const int32_t attributeStart = i;
    while (i < len && at(i) != '=' && at(i) != '>' && !isWhitespace(at(i))) i++;
    if (i >= len) return kXmlScanMalformedElement;
    String* name = decodeRange(attributeStart, i, true);
    if (!skip(i) || at(i) != '=') return kXmlScanMalformedElement;
    i++;
    if (!skip(i)) return kXmlScanMalformedElement;
    const uint32_t quote = at(i);
    if (quote != '"' && quote != '\'') return kXmlScanMalformedElement;
    const int32_t valueStart = ++i;
    while (i < len && at(i) != quote) {
      if (at(i) == '<') return kXmlScanUnterminatedAttribute;
      i++;
    }
    if (i >= len) return kXmlScanUnterminatedAttribute;
    String* value = decodeRange(valueStart, i, false);
    i++;
    tag.attributes.add(name);
    tag.attributes.add(value);
    if (!skip(i)) return kXmlScanMalformedElement;
  }
}

String* XmlScanner::decodeRange(int32_t start, int32_t end, bool intern) {
  int32_t amp = source_->indexOfChar('&', start, end);
  if (amp < 0) return intern ? core_->internSubstring(source_, start, end) : source_->substring(start, end);
  std::u16string out;
  out.reserve(size_t(end - start));
  auto copy = [&](int32_t from, int32_t to) {
    for (int32_t k = from; k < to; k++) out.push_back(char16_t(at(k)));
  };
  int32_t i = start;
  while (i < end) {
    amp = source_->indexOfChar('&', i, end);
    if (amp < 0) {
      copy(i, end);
      break;
    }
    copy(i, amp);
    const int32_t semi = source_->indexOfChar(';', amp + 1, end);
    if (semi < 0) {
      // Without a ';' the rest stays as written.
      copy(amp, end);
      break;
    }
    const int32_t body = amp + 1;
    const int32_t length = semi - body;
    bool decoded = false;
    if (length >= 2 && at(body) == '#') {
      // Only a lower-case x marks a hexadecimal reference; one code unit of at most 0xFFFF.
      const bool hex = length >= 3 && at(body + 1) == 'x';
      const int32_t base = hex ? 16 : 10;
      uint32_t value = 0;
      bool valid = true;
      for (int32_t k = body + (hex ? 2 : 1); k < semi && valid; k++) {
        int32_t d = hexDigit(at(k));
        valid = d >= 0 && d < base;
        value = value * uint32_t(base) + uint32_t(d);
        if (value > 0xFFFF) valid = false;
      }
      if (valid) {
        out.push_back(char16_t(value));
        decoded = true;
      }
    } else if (length >= 2 && length <= 4) {
      for (const Entity& e : kEntities) {
        if (int32_t(std::strlen(e.name)) == length && source_->matchesLatin1(e.name, length, body)) {
          out.push_back(e.unit);
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) copy(amp, semi + 1);
    i = semi + 1;
  }
  String* s = core_->newStringUTF16(out.data(), int32_t(out.size()));
  return intern ? core_->internString(s) : s;
}

namespace {

// Whether t stands in s at position.
bool unitsAt(const String* s, int32_t position, const String* t) {
  if (position < 0 || s->length() - position < t->length()) return false;
  for (int32_t k = 0; k < t->length(); k++)
    if (s->charAt(position + k) != t->charAt(k)) return false;
  return true;
}

// Whether an end tag's text is '/' followed by "prefix:local" (with a non-empty prefix) or by local.
bool endTagNames(const String* tag, const String* prefix, const String* local) {
  int32_t k = 1;
  if (prefix && prefix->length() != 0) {
    if (tag->length() < prefix->length() + 2 || !unitsAt(tag, 1, prefix)) return false;
    k += prefix->length();
    if (tag->charAt(k) != ':') return false;
    k++;
  }
  return tag->length() - k == local->length() && unitsAt(tag, k, local);
}

bool sameUriText(const String* a, const String* b) {
  return a == b || String::equalsNullable(a, b);
}

}  // namespace

XmlTreeNode* buildFromMarkup(Toplevel* toplevel, String* source, Namespace* defaultNamespace,
                             const XmlSettings& settings, Namespace* publicNs) {
  if (!source) return nullptr;
  AvmCore* core = toplevel->core();
  QZgc::GC* gc = core->gc();
  XmlScanner scanner(toplevel, source);
  scanner.setWhitespaceMode(settings.ignoreWhitespace);
  scanner.setTrimText(true);
  const bool strict = toplevel->compatibilityBits() & kStrictEndTagBit;

  // The root is held here (on the native stack) from its first node on.
  XmlTreeNode* root = nullptr;
  XmlElementNode* current = nullptr;
  if (defaultNamespace) {
    String* uri = core->internString(defaultNamespace->uri() ? defaultNamespace->uri() : core->emptyString());
    Namespace* ns = Namespace::create(gc, core->emptyString()->toAtom(), uri, kPublicNamespace,
                                      core->currentApiVersion());
    XmlElementNode* wrapper = XmlElementNode::create(gc, nullptr);
    wrapper->assignName(core, core->constant(ConstantString::parent), ns);
    wrapper->declareNamespace(core, ns);
    root = current = wrapper;
  }
  const bool wrapped = root != nullptr;
  auto attach = [&](XmlTreeNode* node) {
    if (!root) {
      root = node;
      return;
    }
    // Without a wrapper, a root that is not an open element leaves nothing to join.
    if (!current) toplevel->throwTypeError(kNotWellFormed);
    current->appendChildNode(node);
  };
  auto defaultUri = [&]() {
    Namespace* ns = defaultNamespace ? defaultNamespace : toplevel->defaultNamespace();
    return ns->uri();
  };

  XmlScanTag tag(gc);
  int32_t status;
  while ((status = scanner.next(tag)) == kXmlScanToken) {
    switch (tag.type) {
      case kXmlTokenTag: {
        if (tag.text->charAt(0) != '/') {
          XmlElementNode* element = XmlElementNode::create(gc, nullptr);
          attach(element);
          applyTagAttributes(element, toplevel, tag.attributes, tag.text, publicNs);
          String* name = tag.text;
          Namespace* ns = resolvePrefix(element, toplevel, name, false);
          element->assignName(core, name, ns ? ns : publicNs);
          if (!tag.empty) current = element;
          break;
        }
        if (!current) toplevel->throwTypeError(kNotWellFormed);
        String* local = current->localName();
        if (!local) local = core->emptyString();
        Namespace* own = current->nameNamespaceOr(publicNs);
        if (!endTagNames(tag.text, namespacePrefixString(own), local)) {
          const bool sameLocal = tag.text->length() - 1 == local->length() && unitsAt(tag.text, 1, local);
          const bool defaultUriMatches = sameUriText(own->uri(), defaultUri());
          const bool accepted = strict ? sameLocal && defaultUriMatches : sameLocal || !defaultUriMatches;
          if (!accepted) {
            if (current == root) toplevel->throwTypeError(kNotWellFormed);
            toplevel->throwTypeError(kEndTagMismatch, local, local);
          }
        }
        if (current == root) {
          if (wrapped) toplevel->throwTypeError(kNotWellFormed);
        } else {
          current = current->parent();
        }
        break;
      }
      case kXmlTokenText: {
        String* text = tag.text;
        if (text->length() <= kInternedTextLength) text = core->internString(text);
        attach(XmlTextNode::create(gc, nullptr, text));
        break;
      }
      case kXmlTokenCData:
        attach(XmlCDataNode::create(gc, nullptr, tag.text));
        break;
      case kXmlTokenInstruction: {
        if (settings.ignoreProcessingInstructions) break;
        String* text = tag.text;
        const int32_t len = text->length();
        int32_t space = text->indexOfChar(' ', 0, len);
        String* target = text;
        String* value = core->emptyString();
        if (space >= 0) {
          target = text->substring(0, space);
          int32_t v = space + 1;
          while (v < len && isWhitespace(text->charAt(v))) v++;
          value = text->substring(v, len);
        }
        XmlTreeNode* node = XmlInstructionNode::create(gc, nullptr, value);
        node->assignName(core, core->internString(target), nullptr);
        attach(node);
        break;
      }
      case kXmlTokenComment:
        if (settings.ignoreComments) break;
        attach(XmlCommentNode::create(gc, nullptr, tag.text));
        break;
      default:
        // DOCTYPE and the XML declaration are dropped.
        break;
    }
  }
  switch (status) {
    case kXmlScanEnd:
      break;
    case kXmlScanUnterminatedCData:
      toplevel->throwTypeError(kUnterminatedCData);
    case kXmlScanUnterminatedDeclaration:
      toplevel->throwTypeError(kUnterminatedDeclaration);
    case kXmlScanUnterminatedDoctype:
      toplevel->throwTypeError(kUnterminatedDoctype);
    case kXmlScanUnterminatedComment:
      toplevel->throwTypeError(kUnterminatedComment);
    case kXmlScanUnterminatedAttribute:
      toplevel->throwTypeError(kUnterminatedAttribute);
    case kXmlScanUnterminatedInstruction:
      toplevel->throwTypeError(kUnterminatedInstruction);
    default:
      toplevel->throwTypeError(kMalformedElement);
  }
  if (current && current != root) {
    String* local = current->localName() ? current->localName() : core->emptyString();
    toplevel->throwTypeError(kEndTagMismatch, local, local);
  }
  return root;
}

}  // namespace korvex
