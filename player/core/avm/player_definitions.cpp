// Definitions by qualified name: the parse of "a.b::C" and "a.b.C" into a name, the script of a domain
// environment that defines it (its initialiser run on first use), vector names ("Vector.<T>", nested to any
// depth), and the class and existence forms of the lookup. The domain tables themselves are the VM's
// (definition_lookup.h); running a script's initialiser is the core's (initializedScriptGlobal).
#include <string>
#include <string_view>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/character_def.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/namespace.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kDefinitionNotFound = 2131;
constexpr int32_t kVariableNotDefined = 1065;
constexpr int32_t kClassNotFound = 1014;
constexpr int32_t kTypeApplicationError = 1127;
constexpr std::string_view kVectorOpen = "Vector.<";
// "Vector.<" and ">": a vector name needs at least one character of element type between them.
constexpr size_t kShortestVectorName = kVectorOpen.size() + 2;

std::string utf8Of(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

korvex::String* internUtf8(korvex::AvmCore* core, std::string_view text) {
  return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

bool isClass(korvex::Toplevel* toplevel, korvex::Atom value) {
  return korvex::isObject(value) && toplevel->classClass() && toplevel->classClass()->isType(value);
}

}  // namespace

korvex::Multiname PlayerToplevel::parseQualifiedName(korvex::String* text) {
  return qualifiedNameOf(text ? utf8Of(text) : std::string());
}

korvex::Multiname PlayerToplevel::qualifiedNameOf(std::string_view text) {
  std::string_view package, local = text;
  size_t colons = text.rfind("::");
  size_t dot = text.rfind('.');
  if (colons != std::string_view::npos) {
    package = text.substr(0, colons);
    local = text.substr(colons + 2);
  } else if (dot != std::string_view::npos) {
    package = text.substr(0, dot);
    local = text.substr(dot + 1);
  } else {
    return korvex::Multiname(core_->findPublicNamespace(), internUtf8(core_, local));
  }
  korvex::Namespace* ns =
      core_->internNamespace(core_->newPublicNamespace(internUtf8(core_, package), korvex::kPublicNamespace));
  return korvex::Multiname(ns, internUtf8(core_, local));
}

korvex::MethodEnv* PlayerToplevel::definingScriptEnv(const korvex::Multiname& name,
                                                     korvex::DomainEnv* domainEnv) {
  korvex::MethodEnv* script = korvex::DomainLookup::of(core_)->findScriptEnvInDomainEnv(domainEnv, name);
  if (korvex::DomainLookup::isAmbiguous(script))
    throwReferenceErrorName(korvex::kAmbiguousBindingError, name);
  return script;
}

korvex::ScriptObject* PlayerToplevel::findDefiningScript(const korvex::Multiname& name,
                                                         korvex::DomainEnv* domainEnv) {
  if (!domainEnv) domainEnv = currentDomainEnvOrThrow();
  korvex::MethodEnv* script = definingScriptEnv(name, domainEnv);
  if (!script) throwReferenceErrorName(kVariableNotDefined, name);
  return core_->initializedScriptGlobal(script);
}

korvex::Atom PlayerToplevel::lookupDefinition(korvex::DomainEnv* domainEnv, std::string_view text) {
  // A name such as "Vector.<Vector.<T>>" comes from script and may nest deeply: the core's stack check
  // turns a runaway nesting into StackOverflowError instead of a crash.
  core_->stackCheck(this);
  size_t open = text.size() >= kShortestVectorName && text.back() == '>' ? text.find(kVectorOpen)
                                                                         : std::string_view::npos;
  if (open != std::string_view::npos) {
    // The base: the builtin Vector, or the definition named by the text up to "Vector" when a package
    // stands before it.
    korvex::Atom base = open == 0
                            ? builtinClass(korvex::kVectorClassIndex)->toAtom()
                            : definitionOrThrow(domainEnv, text.substr(0, open + kVectorOpen.size() - 2));
    size_t first = open + kVectorOpen.size();
    korvex::Atom element = definitionOrThrow(domainEnv, text.substr(first, text.size() - 1 - first));
    // The VM takes a type argument that is no class for corrupt code (VerifyError 1107, which closes the
    // player when uncaught); a name from script that names a constant or a function is the script's own
    // mistake, a TypeError it can catch.
    if (!isClass(this, element)) throwTypeError(kTypeApplicationError);
    return korvex::applyType(this, base, 1, &element);
  }
  korvex::Multiname name = qualifiedNameOf(text);
  korvex::MethodEnv* script = definingScriptEnv(name, domainEnv);
  if (!script) return korvex::kEmptyAtom;
  korvex::ScriptObject* global = core_->initializedScriptGlobal(script);
  return getProperty(global->toAtom(), name, global->vtable());
}

korvex::Atom PlayerToplevel::definitionOrThrow(korvex::DomainEnv* domainEnv, std::string_view text) {
  korvex::Atom value = lookupDefinition(domainEnv, text);
  if (value == korvex::kEmptyAtom) {
    korvex::String* name =
        core_->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    core_->throwErrorWithArgs(builtinClass(korvex::kReferenceErrorClassIndex), kDefinitionNotFound, {name});
  }
  return value;
}

korvex::Atom PlayerToplevel::getDefinitionByName(korvex::DomainEnv* domainEnv, korvex::String* name) {
  if (!name)
    core_->throwErrorWithArgs(builtinClass(korvex::kArgumentErrorClassIndex), korvex::kNullArgumentError,
                              {core_->newStringUTF8Cstr("name")});
  if (!domainEnv) domainEnv = currentDomainEnvOrThrow();
  return definitionOrThrow(domainEnv, utf8Of(name));
}

korvex::ClassClosure* PlayerToplevel::resolveClassByName(korvex::DomainEnv* domainEnv, korvex::String* name) {
  if (!name)
    core_->throwErrorWithArgs(builtinClass(korvex::kArgumentErrorClassIndex), korvex::kNullArgumentError,
                              {core_->newStringUTF8Cstr("name")});
  if (!domainEnv) domainEnv = currentDomainEnvOrThrow();
  // A name that nothing defines is no class either: both raise 1014, as symbol classes and font classes
  // have always been refused (the parts of a vector name raise the lookup's own 2131).
  korvex::Atom value = lookupDefinition(domainEnv, utf8Of(name));
  if (isClass(this, value)) return reinterpret_cast<korvex::ClassClosure*>(korvex::atomPointer(value));
  core_->throwErrorWithArgs(builtinClass(korvex::kReferenceErrorClassIndex), kClassNotFound, {name});
}

korvex::ClassClosure* PlayerToplevel::resolveClassByName(korvex::DomainEnv* domainEnv, const char* name) {
  return resolveClassByName(domainEnv, core_->newStringUTF8Cstr(name ? name : ""));
}

bool PlayerToplevel::hasDefinition(korvex::DomainEnv* domainEnv, korvex::String* name) {
  korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kHandle);
  try {
    getDefinitionByName(domainEnv, name);
    frame.endTry();
    return true;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    // A script timeout or termination is no answer about the name: it goes on ending the script.
    if (!thrown.exception->isCatchableByScript()) throw;
    return false;
  }
}

const CharacterDef* PlayerAvmCore::fontOfClassName(ScriptPlayer* movie, const char* className) {
  PlayerToplevel* top = movie && className ? toplevelForMovie(movie) : nullptr;
  korvex::DomainEnv* domainEnv = top ? domainEnvOfMovie(movie) : nullptr;
  if (!domainEnv) return nullptr;
  const CharacterDef* found = nullptr;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kHandle);
  try {
    korvex::ClassClosure* cls = top->resolveClassByName(domainEnv, className);
    // Any kind is taken here: a class bound to another kind of symbol is no font, and no invalid content.
    if (cls) found = top->characterOfClass(cls->ivtable()->traits(), -1);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    return nullptr;
  }
  return found && found->kind == kFontChar ? found : nullptr;
}

CharacterDef* PlayerAvmCore::registeredFont(ScriptPlayer* movie, const std::string& key, bool define4) {
  PlayerToplevel* top = movie ? toplevelForMovie(movie) : nullptr;
  return top ? top->registeredFontCharacter(define4, key) : nullptr;
}

korvex::VectorObject* PlayerToplevel::definitionNames(korvex::DomainEnv* domainEnv) {
  if (!domainEnv) domainEnv = currentDomainEnvOrThrow();
  korvex::VectorObject* names = korvex::VectorClass::getTypedVectorClass(this, stringClass())->newVector();
  const korvex::MultinameScriptTable* table = domainEnv->domain()->namedScripts();
  for (uint32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
    const korvex::MultinameQuad& entry = table->at(i - 1);
    korvex::String* uri = entry.ns ? entry.ns->uri() : nullptr;
    std::string text =
        uri && uri->length() > 0 ? utf8Of(uri) + "::" + utf8Of(entry.name) : utf8Of(entry.name);
    korvex::Atom name =
        core_->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom();
    names->push(&name, 1);
  }
  return names;
}

}  // namespace coreplayer
