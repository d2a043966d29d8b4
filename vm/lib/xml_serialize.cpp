// The markup writer and the string values of XML nodes and lists.
#include "vm/lib/xml_serialize.h"

#include <unordered_set>

#include "vm/core/avm_core.h"
#include "vm/core/namespace.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kNamespaceListCapacity = 16;

bool isEmptyUri(const Namespace* ns) {
  return !ns->uri() || ns->uri()->length() == 0;
}

bool sameUri(const Namespace* a, const Namespace* b) {
  return a->uri() == b->uri() || String::equalsNullable(a->uri(), b->uri());
}

bool samePrefix(const Namespace* a, const Namespace* b) {
  if (a->prefix() == b->prefix()) return true;
  String* pa = namespacePrefixString(a);
  return pa && String::equalsNullable(pa, namespacePrefixString(b));
}

// The prefix as written: empty for none (undefined counts as none only where callers allow it).
String* prefixText(AvmCore* core, const Namespace* ns) {
  String* p = namespacePrefixString(ns);
  return p ? p : core->emptyString();
}

bool hasNonEmptyPrefix(const Namespace* ns) {
  String* p = namespacePrefixString(ns);
  return p && p->length() != 0;
}

std::u16string unitsOf(const String* s) {
  std::u16string u;
  u.reserve(size_t(s->length()));
  for (int32_t i = 0; i < s->length(); i++) u.push_back(char16_t(s->charAt(i)));
  return u;
}

}  // namespace

XmlMarkupWriter::XmlMarkupWriter(Toplevel* toplevel, const XmlSettings& settings, Namespace* publicNs)
    : core_(toplevel->core()), toplevel_(toplevel), settings_(settings), publicNs_(publicNs) {}

void XmlMarkupWriter::write(const char* ascii) {
  while (*ascii) out_.push_back(char16_t(*ascii++));
}

void XmlMarkupWriter::write(const String* s) {
  if (!s) return;
  for (int32_t i = 0; i < s->length(); i++) out_.push_back(char16_t(s->charAt(i)));
}

void XmlMarkupWriter::writeIndent(int32_t indent) {
  if (indent > 0) out_.append(size_t(indent), u' ');
}

String* XmlMarkupWriter::result() {
  return core_->newStringUTF16(out_.data(), int32_t(out_.size()));
}

Namespace* XmlMarkupWriter::findNamespaceForName(const Namespace* ns, const RCList<Namespace>& list,
                                                 bool attribute) {
  for (uint32_t k = 0, n = list.length(); k < n; k++) {
    Namespace* entry = list.get(k);
    if (!sameUri(entry, ns)) continue;
    if (attribute && !isEmptyUri(ns) && !hasNonEmptyPrefix(entry)) continue;
    return entry;
  }
  String* uri = core_->internString(ns->uri() ? ns->uri() : core_->emptyString());
  Atom prefix = uri->length() ? kUndefinedAtom : core_->emptyString()->toAtom();
  return Namespace::create(core_->gc(), prefix, uri, kPublicNamespace, core_->currentApiVersion());
}

Namespace* XmlMarkupWriter::generatePrefix(const Namespace* ns, const RCList<Namespace>& list,
                                           bool attribute) {
  std::unordered_set<std::u16string> used;
  bool emptyUsed = false;
  for (uint32_t k = 0, n = list.length(); k < n; k++) {
    String* p = namespacePrefixString(list.get(k));
    if (!p) continue;
    if (p->length() == 0) emptyUsed = true;
    used.insert(unitsOf(p));
  }
  String* uri = core_->internString(ns->uri() ? ns->uri() : core_->emptyString());
  if (!emptyUsed && !attribute)
    return Namespace::create(core_->gc(), core_->emptyString()->toAtom(), uri, kPublicNamespace,
                             core_->currentApiVersion());
  // Three letters "aaa" to "zzz" (the last letter fastest), then four and more: among the first
  // used.size() + 1 candidates of any length one is free.
  for (size_t width = 3;; width++) {
    std::u16string candidate(width, u'a');
    for (;;) {
      if (!used.count(candidate)) {
        String* p = core_->internStringUTF16(candidate.data(), int32_t(candidate.size()));
        return Namespace::create(core_->gc(), p->toAtom(), uri, kPublicNamespace, core_->currentApiVersion());
      }
      size_t i = width;
      while (i > 0 && candidate[i - 1] == u'z') candidate[--i] = u'a';
      if (i == 0) break;
      candidate[i - 1]++;
    }
  }
}

Namespace* XmlMarkupWriter::namespaceForWriting(const XmlTreeNode* node, RCList<Namespace>& list) {
  const bool attribute = node->kind() == kXmlAttribute;
  Namespace* ns = findNamespaceForName(node->nameNamespaceOr(publicNs_), list, attribute);
  if (ns->prefix() == kUndefinedAtom) {
    ns = generatePrefix(ns, list, attribute);
    list.add(ns);
  }
  return ns;
}

void XmlMarkupWriter::writeMarkup(const XmlTreeNode* node, RCList<Namespace>& list, int32_t indent,
                                  bool includeChildren) {
  core_->stackCheck(toplevel_);
  const bool pretty = this->pretty();
  if (pretty) writeIndent(indent);
  switch (node->kind()) {
    case kXmlText:
      if (String* v = node->textValue()) write(core_->escapeElementValue(v, pretty));
      return;
    case kXmlCData:
      write("<![CDATA[");
      write(node->textValue());
      write("]]>");
      return;
    case kXmlAttribute:
      if (String* v = node->textValue()) write(core_->escapeAttributeValue(v->toAtom()));
      return;
    case kXmlComment:
      write("<!--");
      write(node->textValue());
      write("-->");
      return;
    case kXmlInstruction:
      write("<?");
      if (node->hasName()) {
        write(node->localName());
        write(" ");
      }
      write(node->textValue());
      write("?>");
      return;
    default:
      break;
  }

  // The namespaces this element is written in: the ancestors' whose prefixes it does not re-declare, then
  // its own declarations and those in scope that no ancestor wrote, then the prefixes generated below.
  // Names are looked up here, so a prefix an element re-declares never stands for the ancestor's uri.
  RCList<Namespace> scope(core_->gc(), list.length() + 4);
  uint32_t start = 0;
  {
    RCList<Namespace> inScope(core_->gc(), 4);
    gatherInScopeNamespaces(node, inScope);
    RCList<Namespace> fresh(core_->gc(), inScope.length());
    for (uint32_t k = 0, n = inScope.length(); k < n; k++) {
      Namespace* ns = inScope.get(k);
      bool present = false;
      for (uint32_t j = 0, have = list.length(); j < have && !present; j++)
        present = sameUri(list.get(j), ns) && samePrefix(list.get(j), ns);
      if (!present) fresh.add(ns);
    }
    for (uint32_t k = 0, n = list.length(); k < n; k++) {
      Namespace* ns = list.get(k);
      bool redeclared = false;
      for (uint32_t j = 0, own = fresh.length(); j < own && !redeclared; j++)
        redeclared = samePrefix(fresh.get(j), ns);
      if (!redeclared) scope.add(ns);
    }
    start = scope.length();
    for (uint32_t k = 0, n = fresh.length(); k < n; k++) scope.add(fresh.get(k));
  }
  String* prefix = core_->emptyString();
  if (node->hasName()) prefix = prefixText(core_, namespaceForWriting(node, scope));
  const uint32_t attributes = node->attributeCount();
  for (uint32_t k = 0; k < attributes; k++) {
    const XmlTreeNode* a = node->attributeAt(k);
    if (a->hasName()) namespaceForWriting(a, scope);
  }

  write("<");
  if (prefix->length()) {
    write(prefix);
    write(":");
  }
  write(node->localName());
  for (uint32_t k = 0; k < attributes; k++) {
    const XmlTreeNode* a = node->attributeAt(k);
    if (!a->hasName()) continue;
    write(" ");
    Namespace* ns = findNamespaceForName(a->nameNamespaceOr(publicNs_), scope, true);
    if (hasNonEmptyPrefix(ns)) {
      write(namespacePrefixString(ns));
      write(":");
    }
    write(a->localName());
    write("=\"");
    if (String* v = a->textValue()) write(core_->escapeAttributeValue(v->toAtom()));
    write("\"");
  }
  for (uint32_t k = start, n = scope.length(); k < n; k++) {
    Namespace* ns = scope.get(k);
    if (isEmptyUri(ns) || ns->prefix() == kUndefinedAtom) continue;
    write(" xmlns");
    if (hasNonEmptyPrefix(ns)) {
      write(":");
      write(namespacePrefixString(ns));
    }
    write("=\"");
    // The uri is an attribute value like any other: a quote or '<' in it must not end or break the tag.
    write(core_->escapeAttributeValue(ns->uri()->toAtom()));
    write("\"");
  }

  const uint32_t children = node->childCount();
  if (children == 0) {
    write("/>");
    return;
  }
  write(">");
  if (!includeChildren) return;

  const XmlTreeNode* only = children == 1 ? node->childAt(0) : nullptr;
  const bool indentChildren = children >= 2 || (only && !(only->kind() & xml_kinds::kTextOrCData));
  const int32_t childIndent =
      indentChildren && settings_.prettyPrinting ? indent + settings_.prettyIndent : 0;
  for (uint32_t k = 0; k < children; k++) {
    const XmlTreeNode* child = node->childAt(k);
    if (!child) continue;
    if (pretty && indentChildren) write("\n");
    writeMarkup(child, scope, childIndent, true);
  }
  if (pretty && indentChildren) {
    write("\n");
    writeIndent(indent);
  }
  write("</");
  if (prefix->length()) {
    write(prefix);
    write(":");
  }
  write(node->localName());
  write(">");
}

String* xmlNodeToXMLString(Toplevel* toplevel, const XmlTreeNode* node, const XmlSettings& settings,
                           Namespace* publicNs) {
  XmlMarkupWriter writer(toplevel, settings, publicNs);
  RCList<Namespace> list(toplevel->core()->gc(), kNamespaceListCapacity);
  writer.writeMarkup(node, list, 0, true);
  return writer.result();
}

String* xmlListToXMLString(Toplevel* toplevel, XmlTreeNode* const* items, uint32_t count,
                           const XmlSettings& settings, Namespace* publicNs) {
  std::u16string out;
  for (uint32_t k = 0; k < count; k++) {
    if (k) out.push_back(u'\n');
    XmlMarkupWriter writer(toplevel, settings, publicNs);
    RCList<Namespace> list(toplevel->core()->gc(), kNamespaceListCapacity);
    writer.writeMarkup(items[k], list, 0, true);
    out += writer.text();
  }
  return toplevel->core()->newStringUTF16(out.data(), int32_t(out.size()));
}

namespace {

bool isCommentOrInstruction(const XmlTreeNode* n) {
  return n->kind() & xml_kinds::kCommentOrInstruction;
}

}  // namespace

String* xmlNodeToString(Toplevel* toplevel, const XmlTreeNode* node, const XmlSettings& settings,
                        Namespace* publicNs) {
  AvmCore* core = toplevel->core();
  if (node->kind() & xml_kinds::kAttributeTextCData) {
    String* v = node->textValue();
    return v ? v : core->emptyString();
  }
  if (!node->isSimpleContent()) return xmlNodeToXMLString(toplevel, node, settings, publicNs);
  std::u16string out;
  for (uint32_t k = 0, n = node->childCount(); k < n; k++) {
    const XmlTreeNode* c = node->childAt(k);
    if (!c || isCommentOrInstruction(c)) continue;
    // Simple content holds no elements, so every remaining child is a text, CDATA or attribute value.
    if (String* v = c->textValue()) out += unitsOf(v);
  }
  return core->newStringUTF16(out.data(), int32_t(out.size()));
}

String* xmlListToString(Toplevel* toplevel, XmlTreeNode* const* items, uint32_t count,
                        const XmlSettings& settings, Namespace* publicNs) {
  AvmCore* core = toplevel->core();
  bool simple = count == 0 || (count == 1 && items[0]->isSimpleContent());
  if (!simple) {
    simple = true;
    for (uint32_t k = 0; k < count && simple; k++) simple = items[k]->kind() != kXmlElement;
  }
  if (!simple) return xmlListToXMLString(toplevel, items, count, settings, publicNs);
  std::u16string out;
  for (uint32_t k = 0; k < count; k++) {
    if (isCommentOrInstruction(items[k])) continue;
    out += unitsOf(xmlNodeToString(toplevel, items[k], settings, publicNs));
  }
  return core->newStringUTF16(out.data(), int32_t(out.size()));
}

}  // namespace korvex
