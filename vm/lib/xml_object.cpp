// XML values and the XML class object.
#include "vm/lib/xml_object.h"

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_parser.h"

namespace korvex {

namespace {

constexpr int32_t kNullPointer = 1009;
constexpr int32_t kConvertUndefined = 1010;
constexpr int32_t kNotWellFormed = 1088;

bool isWhitespaceText(const XmlTreeNode* n) {
  String* v = n->textValue();
  if (!v) return true;
  for (int32_t i = 0; i < v->length(); i++) {
    uint32_t u = v->charAt(i);
    if (u != ' ' && u != '\t' && u != '\n' && u != '\r') return false;
  }
  return true;
}

}  // namespace

XMLObject::XMLObject(VTable* ivtable, ScriptObject* delegate, XmlTreeNode* node, Namespace* publicNs)
    : ScriptObject(ivtable, delegate) {
  node_ = node;
  publicNs_ = publicNs;
}

bool XMLObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  node_.trace(gc);
  publicNs_.trace(gc);
  return false;
}

XMLObject* asXMLObject(Atom a) {
  if (!isObject(a) || !atomPointer(a)) return nullptr;
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(a));
  return o->traits()->builtinType() == kBuiltinXML ? static_cast<XMLObject*>(o) : nullptr;
}

XMLClass::XMLClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
}

XMLClass* XMLClass::of(Toplevel* toplevel) {
  auto* c = dynamic_cast<XMLClass*>(toplevel->builtinClass(kClassIndex));
  if (!c) toplevel->throwVerifyError(kCorruptABCError);
  return c;
}

XmlSettings XMLClass::settings() const {
  XmlSettings s;
  s.ignoreComments = setting(kIgnoreComments);
  s.ignoreProcessingInstructions = setting(kIgnoreProcessingInstructions);
  s.ignoreWhitespace = setting(kIgnoreWhitespace);
  s.prettyPrinting = setting(kPrettyPrinting);
  s.prettyIndent = prettyIndent_;
  return s;
}

XMLObject* XMLClass::create(XmlTreeNode* node, Namespace* publicNs) {
  if (!publicNs) publicNs = core()->findPublicNamespace();
  return ScriptObject::createOf<XMLObject>(ivtable(), prototypePtr(), node, publicNs);
}

Atom XMLClass::wrapNode(XmlTreeNode* node, Namespace* publicNs) {
  return create(node, publicNs)->toAtom();
}

XMLObject* XMLClass::fromText(String* text) {
  Toplevel* t = toplevel();
  Namespace* publicNs = core()->findPublicNamespace();
  XmlTreeNode* wrapper = buildFromMarkup(t, text, t->defaultNamespace(), settings(), publicNs);
  XmlTreeNode* result = nullptr;
  const uint32_t n = wrapper->childCount();
  if (n == 1) {
    result = wrapper->childAt(0);
  } else {
    for (uint32_t i = 0; i < n; i++) {
      XmlTreeNode* c = wrapper->childAt(i);
      if (c->kind() == kXmlElement) {
        if (result) t->throwTypeError(kNotWellFormed);
        result = c;
      } else if (c->kind() == kXmlText && !isWhitespaceText(c)) {
        t->throwTypeError(kNotWellFormed);
      }
    }
  }
  if (!result) return create(XmlTextNode::create(core()->gc(), nullptr, core()->emptyString()), publicNs);
  result->setParent(nullptr);
  return create(result, publicNs);
}

XMLObject* XMLClass::toXML(Atom value) {
  if (isNull(value)) toplevel()->throwTypeError(kNullPointer);
  if (value == kUndefinedAtom) toplevel()->throwTypeError(kConvertUndefined);
  if (XMLObject* x = asXMLObject(value)) return x;
  return fromText(core()->atomToString(value));
}

Atom XMLClass::call(int32_t argc, Atom* argv) {
  if (argc <= 0 || isNullOrUndefined(argv[1])) return fromText(core()->emptyString())->toAtom();
  return toXML(argv[1])->toAtom();
}

Atom XMLClass::construct(int32_t argc, Atom* argv) {
  if (argc <= 0 || isNullOrUndefined(argv[1])) return fromText(core()->emptyString())->toAtom();
  if (XMLObject* x = asXMLObject(argv[1]))
    return create(cloneDeep(x->node(), toplevel(), x->publicNs(), settings()), x->publicNs())->toAtom();
  return toXML(argv[1])->toAtom();
}

}  // namespace korvex
