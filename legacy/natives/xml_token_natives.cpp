// Class 300, the XML tokenizing native the script side of older XML classes builds its tree from: the
// player's 8-bit `XmlTokenizer` cuts the text, and each token becomes a plain object of the target array
// (type, value, empty, and attrs with the attributes in the token's order). The method index is not read.
// The objects made belong to the receiver's security context.
#include <string>

#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/util/xml_tokenizer.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyXmlTokenClass = 300;

ScriptObject* newTokenObject(LegacyBridge& bridge, QZgc::GCObject* context) {
  ScriptObject* o = bridge.createScriptObject();
  if (context) o->setSecurityContext(context, nullptr);
  return o;
}

}  // namespace

void legacyXmlTokenNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.argc != 3) return;
  ScriptAtom* args = callArguments(call);
  if (atomKind(args[0]) == kKindObject) args[0] = bridge->coerceToStringAtom(args[0]);
  ScriptObject* tokens = atomKind(args[1]) == kKindObject ? atomObject(args[1]) : nullptr;
  if (!tokens) return;
  const bool ignoreWhite = bridge->atomToBoolean(args[2]);
  ScriptObject* self = designatedObject(*bridge, call.thisValue);
  QZgc::GCObject* context = self ? self->getSecurityContext() : nullptr;
  CorePlayer* player = call.player;
  const int32_t version = player->contentVersion();

  char* bytes = bridge->atomToCString(args[0]);
  const std::string text = bytes ? bytes : "";
  QZgc::systemFree(bytes);
  XmlTokenizer tokenizer;
  tokenizer.setSource(text.c_str(), version, player->useCodePage, false, ignoreWhite);
  XmlToken token;
  int32_t status = kXmlOk;
  for (int32_t i = 0; (status = tokenizer.nextToken(&token, xmlEntityTable())) == kXmlOk; i++) {
    ScriptObject* o = newTokenObject(*bridge, context);
    tokens->setSlot(bridge->intToNameAtom(i), objectAtom(o), 0);
    o->setSlot(bridge->cstringToNameAtom("type", version), intAtom(token.kind), 0);
    o->setSlot(bridge->cstringToNameAtom("value", version), newTextValue(player, token.text()), 0);
    o->setSlot(bridge->cstringToNameAtom("empty", version), boolAtom(token.emptyElement), 0);
    ScriptObject* attrs = newTokenObject(*bridge, context);
    o->setSlot(bridge->cstringToNameAtom("attrs", version), objectAtom(attrs), 0);
    for (const XmlAttribute* a = token.attributes; a; a = a->next)
      attrs->setSlot(bridge->cstringToNameAtom(a->name, version), newTextValue(player, a->value), 0);
  }
  call.result = intAtom(status == kXmlEnd ? 0 : status);
}

namespace {
const bool xmlTokenRegistered = registerLegacyNativeClass(kLegacyXmlTokenClass, &legacyXmlTokenNative);
}  // namespace

}  // namespace coreplayer
