// The compiled members of vexil.external::ExternalInterface: calls into the hosting container and the
// callbacks it may call, with the three value formats that cross the boundary — the XML values written by
// _toXML and read by _toAS, the "invoke" request around them, and the host script text written by _toJS.
//
// Every encoder and decoder is reached through the class's method table, so each recursion step is a call
// of its own: each checks the stack on entry (a cyclic or very deep value, or a deeply nested reply, ends in
// the VM's stack-overflow error) and each loop over script data polls the interrupt.
//
// What goes into host script or into the request is checked here: a function name that is not a dotted
// identifier path never reaches the evaluation script (the call goes straight to the request), and every
// name written into an XML attribute or element is escaped, as the values are.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts/platform/xml/xml_nodes.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xmllist_object.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
namespace core_ids = scripts_core_ids;
namespace core_natives = scripts_core::natives;
using coreplayer::ExternalInterfaceClass;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;

namespace external_interface {
namespace {

constexpr int32_t kNotAvailable = 2067;

Atom atomOf(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}
Atom atomOf(String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

// The pieces of a text joined in order, each converted as the `+` operator converts it.
class Text {
 public:
  explicit Text(MethodFrame* frame)
      : frame_(frame), core_(frame->env()->core()), out_(core_->emptyString()) {}
  Text& operator<<(const char* latin1) {
    out_ = String::concat(out_, core_->internStringLatin1(latin1));
    return *this;
  }
  Text& operator<<(String* s) {
    out_ = String::concat(out_, s ? s : core_->internStringLatin1("null"));
    return *this;
  }
  Text& operator<<(Atom value) {
    out_ = String::concat(out_, korvex::aotToString(frame_, value));
    return *this;
  }
  String* text() const { return out_; }

 private:
  MethodFrame* frame_;
  korvex::AvmCore* core_;
  String* out_;
};

// A member of the class through its method table (the class object is the receiver of every static).
Atom callStatic(MethodFrame* frame, ExternalInterfaceClass* self, uint32_t dispatchId,
                std::initializer_list<Atom> args) {
  return scripts_core::callVirtual(frame, dispatchId, self->toAtom(), args);
}
String* textOf(MethodFrame* frame, ExternalInterfaceClass* self, uint32_t dispatchId,
               std::initializer_list<Atom> args) {
  return korvex::aotCoerceToString(frame, callStatic(frame, self, dispatchId, args));
}

bool marshallExceptions(ExternalInterfaceClass* self) {
  return self->getSlotAtom(ids::kSlot_ExternalInterface_static_marshallExceptions) == korvex::kTrueAtom;
}

bool typeIs(MethodFrame* frame, Atom value, const char* name) {
  return korvex::aotTypeof(frame, value)->equalsLatin1(name);
}

bool isInstance(MethodFrame* frame, Atom value, int32_t builtinClass) {
  return korvex::aotIsType(frame, value, frame->env()->toplevel()->builtinClass(builtinClass)->toAtom());
}

// Whether a caught value is an Error or of a subclass of it.
bool isError(MethodFrame* frame, const korvex::ScriptThrow& thrown) {
  return thrown.exception->isCatchableByScript() &&
         isInstance(frame, thrown.exception->value(), core_ids::kClass_Error);
}

// A public name made at run time; an attribute name (`x.@id`) when asked.
korvex::Multiname publicName(MethodEnv* env, const char* latin1, bool attribute = false) {
  korvex::Multiname name = net::runtimeName(env, env->core()->internStringLatin1(latin1));
  if (attribute) name.setFlags(name.flags() | korvex::Multiname::kAttribute);
  return name;
}

Atom getNamed(MethodFrame* frame, Atom target, const char* latin1, bool attribute = false) {
  korvex::Multiname name = publicName(frame->env(), latin1, attribute);
  return korvex::aotGetProperty(frame, &name, target);
}

// target.name(args...) late-bound: a null or undefined target is TypeError 1009 or 1010.
Atom callNamed(MethodFrame* frame, Atom target, const char* latin1, std::initializer_list<Atom> args) {
  korvex::Multiname name = publicName(frame->env(), latin1);
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {target}, args);
  return korvex::aotCallPropertyArgs(frame, &name, int32_t(argv.size()), argv.data());
}

// node.children() and node.name() of an XML node or list, as a call of the method on it would run.
Atom childrenOf(MethodFrame* frame, Atom node) {
  if (korvex::XMLObject* x = korvex::asXMLObject(node)) return core_natives::XML_AS3_children(x)->toAtom();
  if (korvex::XMLListObject* l = korvex::asXMLListObject(node))
    return core_natives::XMLList_AS3_children(l)->toAtom();
  return callNamed(frame, node, "children", {});
}
Atom nameOf(MethodFrame* frame, Atom node) {
  if (korvex::XMLObject* x = korvex::asXMLObject(node)) return core_natives::XML_AS3_name(x);
  if (korvex::XMLListObject* l = korvex::asXMLListObject(node)) return core_natives::XMLList_AS3_name(l);
  return callNamed(frame, node, "name", {});
}

// The nodes of an XML list (or the one node of an XML value), read by index while the count lasts.
int32_t nodeCount(Atom list) {
  if (korvex::XMLListObject* l = korvex::asXMLListObject(list)) return core_natives::XMLList_AS3_length(l);
  return korvex::asXMLObject(list) ? 1 : 0;
}

// The XML class's ignoreWhitespace setting.
korvex::XMLClass* xmlClass(MethodEnv* env) {
  return static_cast<korvex::XMLClass*>(env->toplevel()->builtinClass(core_ids::kClass_XML));
}

// XML(text), the conversion function, its result coerced to XML; the reader's errors propagate.
Atom toXml(MethodFrame* frame, Atom text) {
  korvex::ClassClosure* xml = xmlClass(frame->env());
  Atom argv[] = {korvex::kNullObjectAtom, text};
  Atom converted = korvex::aotCallValue(frame, xml->toAtom(), 2, argv);
  korvex::aotCoerceToType(frame->env(), converted, xml->ivtable()->traits());
  return converted;
}

// The second field of Capabilities.version, split at spaces and commas, compared as 9 < field.
bool versionAboveNine(MethodFrame* frame) {
  korvex::ClassClosure* capabilities =
      geom::libraryClass(frame, ids::kClass_Capabilities, ids::kName_Capabilities);
  String* version =
      korvex::aotToString(frame, scripts_core::callVirtual(frame, ids::kDisp_Capabilities_static_get_version,
                                                           capabilities->toAtom(), {}));
  int32_t field = 0, start = 0;
  for (int32_t i = 0; i <= version->length(); i++) {
    if (i < version->length() && version->charAt(i) != ' ' && version->charAt(i) != ',') continue;
    if (field == 1) {
      String* second = version->substring(start, i);
      return korvex::AvmCore::toNumber(second->toAtom()) > 9;
    }
    field++;
    start = i + 1;
  }
  return false;  // no second field: 9 < undefined is false
}

// A name that may stand as a callee in host script: a non-empty dotted path of identifier characters.
bool isScriptPath(String* name) {
  if (!name || name->length() == 0) return false;
  for (int32_t i = 0; i < name->length(); i++) {
    const uint32_t c = name->charAt(i);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '$' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// closure.apply(null, arguments()) inside a try block: an Error (or a subclass) becomes the result when
// errors cross the boundary, and propagates otherwise; any other thrown value propagates.
template <class Arguments>
Atom applyGuarded(MethodFrame* frame, ExternalInterfaceClass* self, Atom closure, Arguments&& arguments) {
  korvex::AvmCore* core = frame->env()->core();
  korvex::ExceptionFrame handler(core, korvex::ExceptionFrame::kHandle);
  try {
    Atom result = callNamed(frame, closure, "apply", {korvex::kNullObjectAtom, arguments()});
    handler.endTry();
    return result;
  } catch (const korvex::ScriptThrow& thrown) {
    handler.beginCatch();
    if (!isError(frame, thrown) || !marshallExceptions(self)) core->throwException(thrown.exception);
    return thrown.exception->value();
  }
}

[[noreturn]] void throwNotAvailable(MethodEnv* env) {
  env->toplevel()->throwError(kNotAvailable);
}

void requireHost(MethodFrame* frame, ExternalInterfaceClass* self) {
  if (!korvex::aotToBoolean(frame,
                            callStatic(frame, self, ids::kDisp_ExternalInterface_static_get_available, {})))
    throwNotAvailable(frame->env());
}

}  // namespace
}  // namespace external_interface

namespace compiled {

namespace ei = external_interface;

// ---- calls

Atom ExternalInterface_static_call(ExternalInterfaceClass* self, String* functionName, Atom* rest,
                                   uint32_t restCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  ei::requireHost(&frame, self);
  ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__initJS, {});
  Atom id = korvex::kNullObjectAtom;
  if (korvex::aotToBoolean(
          &frame, ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private_get_activeX, {})))
    id = ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_get_objectID, {});
  const bool withId = korvex::aotToBoolean(&frame, id);

  Atom reply = korvex::kNullObjectAtom;
  if (ei::isScriptPath(functionName)) {
    ei::Text script(&frame);
    script << "try { ";
    if (withId) script << "document.getElementById(\"" << id << "\").SetReturnValue(";
    script << "__vexil__toXML(" << functionName << "(";
    for (uint32_t i = 0; i < restCount; i++) {
      core->pollInterrupt(env->method()->flags());
      if (i > 0) script << ",";
      script << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__toJS, {rest[i]});
    }
    script << ")) ";
    if (withId) script << ")";
    script << "; } catch (e) { ";
    const char* handled =
        ei::marshallExceptions(self) ? "\"<exception>\" + e + \"</exception>\"" : "\"<undefined/>\"";
    if (withId)
      script << "document.getElementById(\"" << id << "\").SetReturnValue(" << handled << ");";
    else
      script << handled << ";";
    script << " }";
    reply = ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__evalJS,
                           {script.text()->toAtom()});
  }
  if (korvex::isNullOrUndefined(reply)) {
    korvex::ArrayObject* arguments =
        korvex::ArrayClass::of(env->toplevel())->newArrayFromValues(rest, restCount);
    ei::Text request(&frame);
    request << "<invoke name=\""
            << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__escapeXML,
                          {ei::atomOf(functionName)})
            << "\" returntype=\"xml\">"
            << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__argumentsToXML,
                          {arguments->toAtom()})
            << "</invoke>";
    reply = ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__callOut,
                           {request.text()->toAtom()});
  }
  if (korvex::isNullOrUndefined(reply)) return korvex::kNullObjectAtom;

  korvex::XMLClass* xml = ei::xmlClass(env);
  const bool saved = core_natives::XML_static_get_ignoreWhitespace(xml);
  if (ei::versionAboveNine(&frame)) core_natives::XML_static_set_ignoreWhitespace(xml, false);
  Atom parsed = ei::toXml(&frame, reply);
  core_natives::XML_static_set_ignoreWhitespace(xml, saved);
  return ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__toAS, {parsed});
}

void ExternalInterface_static_addCallback(ExternalInterfaceClass* self, String* functionName,
                                          korvex::FunctionObject* closure, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  ei::requireHost(&frame, self);
  ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__initJS, {});
  korvex::ScriptObject* activation = korvex::aotNewActivation(env);
  activation->coerceAndSetSlot(ids::kActivationSlot_ExternalInterface_static_addCallback_functionName,
                               ei::atomOf(functionName));
  Atom callback = ei::atomOf(reinterpret_cast<korvex::ScriptObject*>(closure));
  activation->coerceAndSetSlot(ids::kActivationSlot_ExternalInterface_static_addCallback_closure, callback);
  activation->coerceAndSetSlot(ids::kActivationSlot_ExternalInterface_static_addCallback_hasNullCallback,
                               korvex::booleanAtom(closure == nullptr));
  korvex::Traits* scopeTraits[2] = {env->method()->declaringTraits(), activation->traits()};
  Atom scopeValues[2] = {self->toAtom(), activation->toAtom()};
  korvex::FunctionObject* wrapper = korvex::aotNewFunction(
      env, ids::kMethod_ExternalInterface_closure_callbackWrapper, scopeTraits, 0, 2, scopeValues);
  Atom wrapperAtom = reinterpret_cast<korvex::ScriptObject*>(wrapper)->toAtom();
  activation->coerceAndSetSlot(ids::kActivationSlot_ExternalInterface_static_addCallback_wrapperClosure,
                               wrapperAtom);
  ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__addCallback,
                 {ei::atomOf(functionName), wrapperAtom, korvex::booleanAtom(closure == nullptr)});
}

// The wrapper: the class and the activation of its addCallback are the entries of its scope chain.
String* ExternalInterface_closure_callbackWrapper(Atom, String* request, korvex::ArrayObject* args,
                                                  MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ScopeChain* scope = env->scope();
  auto* self = static_cast<ExternalInterfaceClass*>(
      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(scope->getScope(scope->size() - 2))));
  korvex::ScriptObject* activation =
      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(scope->getScope(scope->size() - 1)));
  Atom closure = activation->getSlotAtom(ids::kActivationSlot_ExternalInterface_static_addCallback_closure);
  return ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__callIn,
                    {closure, ei::atomOf(request), ei::atomOf(args)});
}

String* ExternalInterface_static_private__callIn(ExternalInterfaceClass* self,
                                                 korvex::FunctionObject* closure, String* request,
                                                 korvex::ArrayObject* args, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom callee = ei::atomOf(reinterpret_cast<korvex::ScriptObject*>(closure));
  if (args) {
    Atom result = ei::applyGuarded(&frame, self, callee, [&] { return args->toAtom(); });
    return ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__toJS, {result});
  }
  korvex::XMLClass* xml = ei::xmlClass(env);
  const bool saved = core_natives::XML_static_get_ignoreWhitespace(xml);
  core_natives::XML_static_set_ignoreWhitespace(xml, false);
  Atom parsed = ei::toXml(&frame, ei::atomOf(request));
  core_natives::XML_static_set_ignoreWhitespace(xml, saved);
  Atom result = ei::applyGuarded(&frame, self, callee, [&] {
    return ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__argumentsToAS,
                          {ei::getNamed(&frame, parsed, "arguments")});
  });
  const bool javascript = korvex::aotEquals(&frame, ei::getNamed(&frame, parsed, "returntype", true),
                                            net::text(env, "javascript"));
  return ei::textOf(&frame, self,
                    javascript ? ids::kDisp_ExternalInterface_static_private__toJS
                               : ids::kDisp_ExternalInterface_static_private__toXML,
                    {result});
}

// ---- the XML value format, written

String* ExternalInterface_static_private__toXML(ExternalInterfaceClass* self, Atom value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  env->core()->stackCheck(env->toplevel());
  ei::Text out(&frame);
  if (ei::typeIs(&frame, value, "string")) {
    out << "<string>"
        << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__escapeXML, {value})
        << "</string>";
    return out.text();
  }
  if (ei::typeIs(&frame, value, "undefined")) return env->core()->internStringLatin1("<undefined/>");
  if (ei::typeIs(&frame, value, "number")) {
    out << "<number>" << value << "</number>";
    return out.text();
  }
  if (korvex::isNullOrUndefined(value)) return env->core()->internStringLatin1("<null/>");
  if (ei::typeIs(&frame, value, "boolean"))
    return env->core()->internStringLatin1(value == korvex::kTrueAtom ? "<true/>" : "<false/>");
  if (korvex::aotToBoolean(&frame,
                           ei::callNamed(&frame, value, "hasOwnProperty", {net::text(env, "length")}))) {
    korvex::aotCoerceToType(env, value,
                            env->toplevel()->builtinClass(core_ids::kClass_Array)->ivtable()->traits());
    return ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__arrayToXML, {value});
  }
  if (ei::isInstance(&frame, value, core_ids::kClass_Date)) {
    out << "<date>" << scripts_core::callVirtual(&frame, core_ids::kDisp_Date_get_time, value, {})
        << "</date>";
    return out.text();
  }
  if (ei::marshallExceptions(self) && ei::isInstance(&frame, value, core_ids::kClass_Error)) {
    out << "<exception>"
        << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__escapeXML,
                      {korvex::aotToString(&frame, value)->toAtom()})
        << "</exception>";
    return out.text();
  }
  if (ei::typeIs(&frame, value, "object"))
    return ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__objectToXML, {value});
  return env->core()->internStringLatin1("<null/>");
}

String* ExternalInterface_static_private__arrayToXML(ExternalInterfaceClass* self, korvex::ArrayObject* obj,
                                                     MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  if (!obj) korvex::aotThrowNullReceiver(env, korvex::kNullObjectAtom);
  ei::Text out(&frame);
  out << "<array>";
  for (uint32_t i = 0; i < obj->getLength(); i++) {
    core->pollInterrupt(env->method()->flags());
    out << "<property id=\"" << korvex::aotUintToAtom(&frame, i) << "\">"
        << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__toXML,
                      {obj->getUintProperty(i)})
        << "</property>";
  }
  out << "</array>";
  return out.text();
}

String* ExternalInterface_static_private__argumentsToXML(ExternalInterfaceClass* self,
                                                         korvex::ArrayObject* obj, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  if (!obj) korvex::aotThrowNullReceiver(env, korvex::kNullObjectAtom);
  ei::Text out(&frame);
  out << "<arguments>";
  for (uint32_t i = 0; i < obj->getLength(); i++) {
    core->pollInterrupt(env->method()->flags());
    out << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__toXML,
                      {obj->getUintProperty(i)});
  }
  out << "</arguments>";
  return out.text();
}

// The object's enumerable dynamic properties in its for-in order.
String* ExternalInterface_static_private__objectToXML(ExternalInterfaceClass* self, Atom obj,
                                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  ei::Text out(&frame);
  out << "<object>";
  int32_t index = 0;
  for (Atom cursor = obj; korvex::hasNext2(env, cursor, index);) {
    core->pollInterrupt(env->method()->flags());
    Atom name = korvex::nextName(env, cursor, index);
    Atom value = korvex::nextValue(env, cursor, index);
    out << "<property id=\""
        << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__escapeXML,
                      {korvex::aotToString(&frame, name)->toAtom()})
        << "\">" << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__toXML, {value})
        << "</property>";
  }
  out << "</object>";
  return out.text();
}

// &, <, >, " and ' as entities (each replacement applied to the result of the one before gives the same).
String* ExternalInterface_static_private__escapeXML(ExternalInterfaceClass*, String* s, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!s) korvex::aotThrowNullReceiver(env, korvex::kNullObjectAtom);
  return xml::escape(&frame, s);
}

// ---- the XML value format, read

Atom ExternalInterface_static_private__toAS(ExternalInterfaceClass* self, Atom obj, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  if (korvex::isNullOrUndefined(obj)) korvex::aotThrowNullReceiver(env, obj);
  String* name = korvex::aotCoerceToString(&frame, ei::nameOf(&frame, obj));
  if (!name) return korvex::kUndefinedAtom;
  auto is = [&](const char* n) { return name->equalsLatin1(n); };
  auto childText = [&] { return korvex::aotToString(&frame, ei::childrenOf(&frame, obj)); };
  auto childNumber = [&] { return korvex::aotToNumber(&frame, ei::childrenOf(&frame, obj)); };
  if (is("number")) return core->doubleToAtom(childNumber());
  if (is("string")) return childText()->toAtom();
  if (is("false")) return korvex::kFalseAtom;
  if (is("true")) return korvex::kTrueAtom;
  if (is("null")) return korvex::kNullObjectAtom;
  if (is("undefined")) return korvex::kUndefinedAtom;
  if (is("date")) {
    Atom date = env->toplevel()->builtinClass(core_ids::kClass_Date)->toAtom();
    Atom argv[] = {date, core->doubleToAtom(childNumber())};
    return korvex::aotConstruct(&frame, date, 2, argv);
  }
  if (is("object"))
    return ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__objectToAS, {obj});
  if (is("array"))
    return ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__arrayToAS, {obj});
  if (is("class")) {
    net::PackageFunction definition(&frame, ids::kName_global_getDefinitionByName,
                                    ids::kDisp_global_getDefinitionByName);
    return definition({childText()->toAtom()});
  }
  if (is("exception")) {
    if (!ei::marshallExceptions(self)) return korvex::kUndefinedAtom;
    Atom error = env->toplevel()->builtinClass(core_ids::kClass_Error)->toAtom();
    Atom argv[] = {error, ei::childrenOf(&frame, obj), korvex::intToAtom(0)};
    korvex::aotThrow(&frame, korvex::aotConstruct(&frame, error, 3, argv));
  }
  return korvex::kUndefinedAtom;
}

// A plain object of the node's `property` children, keyed by their id attributes (a later key wins).
Atom ExternalInterface_static_private__objectToAS(ExternalInterfaceClass* self, Atom obj, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  Atom result = korvex::aotNewObject(&frame, 0, nullptr)->toAtom();
  Atom properties = ei::getNamed(&frame, obj, "property");
  for (int32_t i = 0; i < ei::nodeCount(properties); i++) {
    core->pollInterrupt(env->method()->flags());
    Atom child = korvex::aotGetUintIndex(&frame, uint32_t(i), properties);
    String* key = korvex::aotToString(&frame, ei::getNamed(&frame, child, "id", true));
    Atom value = ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__toAS,
                                {ei::childrenOf(&frame, child)});
    korvex::Multiname name = net::runtimeName(env, key);
    korvex::aotSetProperty(&frame, &name, result, value);
  }
  return result;
}

// An array whose elements sit at the indices the children's id attributes give; other indices stay holes.
Atom ExternalInterface_static_private__arrayToAS(ExternalInterfaceClass* self, Atom obj, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  Atom result = korvex::aotNewArray(&frame, 0, nullptr)->toAtom();
  Atom children = ei::childrenOf(&frame, obj);
  for (int32_t i = 0; i < ei::nodeCount(children); i++) {
    core->pollInterrupt(env->method()->flags());
    Atom child = korvex::aotGetUintIndex(&frame, uint32_t(i), children);
    String* index = korvex::aotToString(&frame, ei::getNamed(&frame, child, "id", true));
    Atom value = ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__toAS,
                                {ei::childrenOf(&frame, child)});
    korvex::Multiname name = net::runtimeName(env, index);
    korvex::aotSetProperty(&frame, &name, result, value);
  }
  return result;
}

korvex::ArrayObject* ExternalInterface_static_private__argumentsToAS(ExternalInterfaceClass* self, Atom obj,
                                                                     MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  if (korvex::isNullOrUndefined(obj)) korvex::aotThrowNullReceiver(env, obj);
  korvex::ArrayObject* result = korvex::aotNewArray(&frame, 0, nullptr);
  Atom nodes = ei::childrenOf(&frame, obj);
  for (int32_t i = 0; i < ei::nodeCount(nodes); i++) {
    core->pollInterrupt(env->method()->flags());
    Atom node = korvex::aotGetUintIndex(&frame, uint32_t(i), nodes);
    result->push(ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__toAS, {node}));
  }
  return result;
}

// ---- host script values

String* ExternalInterface_static_private__toJS(ExternalInterfaceClass* self, Atom value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  if (ei::marshallExceptions(self) && ei::isInstance(&frame, value, core_ids::kClass_Error)) {
    ei::Text out(&frame);
    out << "throw "
        << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__quotedStringFromError,
                      {value});
    return out.text();
  }
  if (ei::typeIs(&frame, value, "string"))
    return ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__quotedStringFromString,
                      {value});
  if (value == korvex::kNullObjectAtom) return core->internStringLatin1("null");
  if (ei::isInstance(&frame, value, core_ids::kClass_Date)) {
    ei::Text out(&frame);
    out << "new Date (" << scripts_core::callVirtual(&frame, core_ids::kDisp_Date_get_time, value, {}) << ")";
    return out.text();
  }
  if (!ei::typeIs(&frame, value, "object")) return korvex::aotToString(&frame, value);
  if (ei::isInstance(&frame, value, core_ids::kClass_Array))
    return ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__arrayToJS, {value});
  return ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__objectToJS, {value});
}

String* ExternalInterface_static_private__arrayToJS(ExternalInterfaceClass* self, korvex::ArrayObject* value,
                                                    MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  if (!value) korvex::aotThrowNullReceiver(env, korvex::kNullObjectAtom);
  ei::Text out(&frame);
  out << "[";
  for (uint32_t i = 0; i < value->getLength(); i++) {
    core->pollInterrupt(env->method()->flags());
    if (i > 0) out << ",";
    out << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__toJS,
                      {value->getUintProperty(i)});
  }
  out << "]";
  return out.text();
}

// "({name:value,...})" over the names the native lists for the object.
String* ExternalInterface_static_private__objectToJS(ExternalInterfaceClass* self, Atom value,
                                                     MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  Atom object = korvex::aotCoerceToObject(&frame, value);
  Atom names =
      ei::callStatic(&frame, self, ids::kDisp_ExternalInterface_static_private__getPropNames, {object});
  auto* list = korvex::isObject(names) && !korvex::isNull(names)
                   ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(names))->asArray()
                   : nullptr;
  ei::Text out(&frame);
  out << "({";
  for (uint32_t i = 0; list && i < list->getLength(); i++) {
    core->pollInterrupt(env->method()->flags());
    String* name = korvex::aotToString(&frame, list->getUintProperty(i));
    korvex::Multiname property = net::runtimeName(env, name);
    if (i > 0) out << ",";
    out << name << ":"
        << ei::textOf(&frame, self, ids::kDisp_ExternalInterface_static_private__toJS,
                      {korvex::aotGetProperty(&frame, &property, object)});
  }
  out << "})";
  return out.text();
}

}  // namespace compiled

}  // namespace scripts_platform
