// The compiled members of vexil.xml::XMLDocument: the parse loop that pulls tokens from an XMLParser into
// one reused XMLTag and builds the tree under the document, the error of a failed parse (after the
// document is reset), and printing after the declarations the last parse read.
//
// A document that forgets its children (at the start of a parse and at a failed parse's reset) detaches
// them, so a former child can be appended again and its removeNode cannot rewrite the new tree's links.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts/platform/platform_types.h"
#include "scripts/platform/xml/xml_nodes.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using korvex::String;
using scripts_core::callVirtual;

namespace {

// The tokenizer's status codes, as the class's constants hold them.
constexpr int32_t kParseNoError = 0;
constexpr int32_t kParseEndOfDocument = -1;
constexpr int32_t kParseUnterminatedElement = -9;
constexpr int32_t kParseElementNeverBegun = -10;

// The error id of a failed parse's final status. A status without an id of its own (an end tag that
// closes no open element, or one the table does not know) is a malformed element.
int32_t parseErrorId(int32_t status) {
  switch (status) {
    case -2:
      return 1091;
    case -3:
      return 1092;
    case -4:
      return 1093;
    case -5:
      return 1094;
    case -7:
      return 1000;
    case -8:
      return 1095;
    case kParseUnterminatedElement:
      return 1096;
    case -11:
      return 1097;
    default:
      return 1090;
  }
}

// Empties the children cache in place (splice(0)).
void emptyChildren(MethodFrame* frame, Atom children) {
  if (korvex::isNullOrUndefined(children)) korvex::aotThrowNullReceiver(frame->env(), children);
  auto* object = reinterpret_cast<ScriptObject*>(korvex::atomPointer(children));
  if (korvex::ArrayObject* array = object->asArray()) {
    array->setLength(0);
    return;
  }
  korvex::Multiname splice =
      net::runtimeName(frame->env(), frame->env()->core()->internStringLatin1("splice"));
  Atom argv[2] = {children, korvex::AvmCore::intToAtom(0)};
  korvex::aotCallPropertyArgs(frame, &splice, 2, argv);
}

void setDocumentVar(ScriptObject* node, uint32_t slot, Atom value) {
  node->coerceAndSetSlot(slot, value);
}

}  // namespace

namespace compiled {

void XMLDocument_construct(coreplayer::XMLNodeObject* self, String* source, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  setDocumentVar(self, ids::kSlot_XMLDocument_xmlDecl, korvex::kNullObjectAtom);
  setDocumentVar(self, ids::kSlot_XMLDocument_docTypeDecl, korvex::kNullObjectAtom);
  setDocumentVar(self, ids::kSlot_XMLDocument_idMap, korvex::aotNewObject(&frame, 0, nullptr)->toAtom());
  setDocumentVar(self, ids::kSlot_XMLDocument_ignoreWhite, korvex::kFalseAtom);
  Atom argv[3] = {self->toAtom(), korvex::aotUintToAtom(&frame, xml::kElementNode),
                  core->emptyString()->toAtom()};
  env->vtable()->base()->init()->coerceEnter(2, argv);
  setDocumentVar(self, ids::kSlot_XMLNode_nodeName, korvex::kNullObjectAtom);
  if (source) callVirtual(&frame, ids::kDisp_XMLDocument_parseXML, self->toAtom(), {source->toAtom()});
}

coreplayer::XMLNodeObject* XMLDocument_createElement(coreplayer::XMLNodeObject*, String* name,
                                                     MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return xml::newNode(&frame, xml::kElementNode, name);
}

coreplayer::XMLNodeObject* XMLDocument_createTextNode(coreplayer::XMLNodeObject*, String* text,
                                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return xml::newNode(&frame, xml::kTextNode, text);
}

String* XMLDocument_toString(coreplayer::XMLNodeObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  String* out = core->emptyString();
  for (uint32_t slot : {ids::kSlot_XMLDocument_xmlDecl, ids::kSlot_XMLDocument_docTypeDecl}) {
    Atom declaration = self->getSlotAtom(slot);
    if (!korvex::isNullOrUndefined(declaration))
      out = korvex::aotConcatStrings(&frame, out, korvex::aotToString(&frame, declaration));
  }
  ScriptObject* child = xml::link(self, ids::kSlot_XMLNode_firstChild);
  if (!child) return korvex::aotConcatStrings(&frame, out, core->internStringLatin1("<>"));
  for (; child; child = xml::link(child, ids::kSlot_XMLNode_nextSibling)) {
    core->pollInterrupt(env->method()->flags());
    out = korvex::aotConcatStrings(
        &frame, out,
        korvex::aotToString(&frame, callVirtual(&frame, ids::kDisp_XMLNode_toString, child->toAtom(), {})));
  }
  return out;
}

void XMLDocument_parseXML(coreplayer::XMLNodeObject* self, String* source, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  const Atom null = korvex::kNullObjectAtom;

  xml::detachChildren(env, self);
  setDocumentVar(self, ids::kSlot_XMLNode_firstChild, null);
  setDocumentVar(self, ids::kSlot_XMLNode_lastChild, null);
  emptyChildren(&frame, callVirtual(&frame, ids::kDisp_XMLNode_get_childNodes, self->toAtom(), {}));
  callVirtual(&frame, ids::kDisp_XMLNode_set_attributes, self->toAtom(), {null});
  setDocumentVar(self, ids::kSlot_XMLDocument_xmlDecl, null);
  setDocumentVar(self, ids::kSlot_XMLDocument_docTypeDecl, null);

  Atom parser = net::construct(&frame, ids::kClass_XMLParser, ids::kName_XMLParser, {});
  // The parser and the tag are the library's final internal classes: their natives are called directly.
  auto* scanner = reinterpret_cast<coreplayer::XMLParserObject*>(korvex::atomPointer(parser));
  natives::XMLParser_startParse(
      scanner, source, korvex::aotToBoolean(nullptr, self->getSlotAtom(ids::kSlot_XMLDocument_ignoreWhite)));
  Atom tag = net::construct(&frame, ids::kClass_XMLTag, ids::kName_XMLTag, {});
  auto* token = reinterpret_cast<coreplayer::XMLTagObject*>(korvex::atomPointer(tag));
  int32_t status = kParseNoError;
  ScriptObject* current = self;
  const korvex::Multiname idName = net::runtimeName(env, core->internStringLatin1("id"));

  int32_t result;
  for (;;) {
    core->pollInterrupt(env->method()->flags());
    result = natives::XMLParser_getNext(scanner, token);
    if (result != kParseNoError) break;
    String* value = token->value.get();
    switch (token->type) {
      case xml::kElementNode: {
        ScriptObject* node = xml::newNode(&frame, xml::kElementNode, value);
        Atom attributes = token->attrs.get();
        if (!korvex::isNull(attributes)) {
          if (korvex::aotIn(&frame, core->internStringLatin1("id")->toAtom(), attributes)) {
            Atom id = korvex::aotGetProperty(&frame, &idName, attributes);
            korvex::Multiname entry = net::runtimeName(env, korvex::aotToString(&frame, id));
            korvex::aotSetProperty(&frame, &entry, self->getSlotAtom(ids::kSlot_XMLDocument_idMap),
                                   node->toAtom());
          }
          callVirtual(&frame, ids::kDisp_XMLNode_set_attributes, node->toAtom(), {attributes});
        }
        if (value && value->length() > 0 && value->charAt(0) == '/') {
          String* open = xml::textSlot(xml::receiver(env, current), ids::kSlot_XMLNode_nodeName);
          if (open && value->substring(1, value->length())->equals(open))
            current = xml::link(current, ids::kSlot_XMLNode_parentNode);
          else
            status = kParseElementNeverBegun;
          break;
        }
        callVirtual(&frame, ids::kDisp_XMLNode_appendChild, xml::receiver(env, current)->toAtom(),
                    {node->toAtom()});
        if (!token->empty) current = node;
        break;
      }
      case 3:
      case 4:
        callVirtual(&frame, ids::kDisp_XMLNode_appendChild, xml::receiver(env, current)->toAtom(),
                    {xml::newNode(&frame, xml::kTextNode, value)->toAtom()});
        break;
      case 10:
        setDocumentVar(self, ids::kSlot_XMLDocument_docTypeDecl, xml::textAtom(value));
        break;
      case 13: {
        Atom declarations = self->getSlotAtom(ids::kSlot_XMLDocument_xmlDecl);
        if (korvex::isNullOrUndefined(declarations)) declarations = core->emptyString()->toAtom();
        String* text = korvex::aotConcatStrings(&frame, core->internStringLatin1("<?"),
                                                korvex::aotToString(&frame, xml::textAtom(value)));
        text = korvex::aotConcatStrings(&frame, text, core->internStringLatin1("?>"));
        setDocumentVar(self, ids::kSlot_XMLDocument_xmlDecl,
                       korvex::aotAdd(core, declarations, text->toAtom()));
        break;
      }
      default:
        break;
    }
  }
  if (result == kParseEndOfDocument) {
    result = status;
    if (current != self) result = kParseUnterminatedElement;
  }
  if (result == kParseNoError) return;

  xml::detachChildren(env, self);
  setDocumentVar(self, ids::kSlot_XMLNode_nodeType, korvex::aotUintToAtom(&frame, xml::kElementNode));
  for (uint32_t slot :
       {ids::kSlot_XMLNode_previousSibling, ids::kSlot_XMLNode_nextSibling, ids::kSlot_XMLNode_parentNode,
        ids::kSlot_XMLNode_firstChild, ids::kSlot_XMLNode_lastChild})
    setDocumentVar(self, slot, null);
  if (korvex::ArrayObject* children = xml::cache(self)) children->setLength(0);
  callVirtual(&frame, ids::kDisp_XMLNode_set_attributes, self->toAtom(), {null});
  setDocumentVar(self, ids::kSlot_XMLNode_nodeName, core->emptyString()->toAtom());
  setDocumentVar(self, ids::kSlot_XMLNode_nodeValue, null);
  env->toplevel()->throwError(parseErrorId(result));
}

}  // namespace compiled

}  // namespace scripts_platform
