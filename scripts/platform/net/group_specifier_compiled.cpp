// The compiled members of vexil.net::GroupSpecifier: one ready option text per setting (length, type and
// value in hexadecimal, net/group_spec_text.h), joined in a fixed order each time the string is asked for.
// The digest, the random string and the content's file version are natives. The passwords are carried in
// hex in the form with authorizations (the peers need them) and never written anywhere else.
#include <string>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/group_spec_text.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
namespace core_ids = scripts_core_ids;
namespace spec = net::groupspec;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;
using scripts_core::callVirtual;

namespace group_specifier {

// Option types.
enum : uint32_t {
  kRouting = 0,
  kMulticast = 1,
  kObjectReplication = 2,
  kPosting = 3,
  kPublishHash = 5,
  kPostingHash = 7,
  kMulticastAddress = 10,
  kBootstrapPeer = 11,
  kOpenServerChannel = 12,
  kDisablePeerToPeer = 13,
  kName = 14,
  kPublishPassword = 21,
  kPostingPassword = 23,
  kMemberUpdates = 27,
  kVersion = 127,
};

constexpr int32_t kMaxSupportedVersion = 2;
// Content of a later file version asks for the version option.
constexpr int32_t kLastVersionOneFile = 17;
constexpr uint32_t kUniqueBytes = 32;

String* latin1(MethodEnv* env, const std::string& text) {
  return env->core()->newStringLatin1(text.data(), int32_t(text.size()));
}

String* slotText(korvex::ScriptObject* self, uint32_t slot) {
  Atom a = self->getSlotAtom(slot);
  return korvex::isNullOrUndefined(a) ? nullptr : reinterpret_cast<String*>(korvex::atomPointer(a));
}

void setSlotText(korvex::ScriptObject* self, uint32_t slot, String* text) {
  self->coerceAndSetSlot(slot, text->toAtom());
}

void setSlotText(MethodEnv* env, korvex::ScriptObject* self, uint32_t slot, const std::string& text) {
  setSlotText(self, slot, latin1(env, text));
}

bool isEmpty(String* s) {
  return !s || s->length() == 0;
}

std::string utf8(String* s) {
  korvex::StringUtf8Buffer buffer(s);
  return std::string(buffer.c_str(), size_t(buffer.length()));
}

// The script's concatenation: a null text reads "null".
String* join(MethodEnv* env, String* a, String* b) {
  korvex::AvmCore* core = env->core();
  return core->concatStrings(a ? a : core->internStringLatin1("null"),
                             b ? b : core->internStringLatin1("null"));
}

// An option over any value text, the script's string arithmetic (the length counts UTF-16 units).
String* option(MethodEnv* env, uint32_t type, String* value) {
  String* body = join(env, latin1(env, spec::vlu(type)), value);
  return join(env, latin1(env, spec::vlu(uint32_t(body->length()) / 2)), body);
}

[[noreturn]] void throwFailure(MethodFrame* frame, const spec::Encoded& e) {
  net::throwNew(
      frame,
      e.failure == spec::Failure::kRange ? core_ids::kClass_RangeError : core_ids::kClass_ArgumentError,
      e.message, 0);
}

spec::Port portOf(Atom port) {
  if (korvex::isNullOrUndefined(port)) return {};
  return {true, korvex::AvmCore::toBoolean(port), korvex::AvmCore::toNumber(port)};
}

korvex::ClassClosure* specifierClass(MethodEnv* env) {
  return env->toplevel()->hostClassLookup(ids::kClass_GroupSpecifier);
}

// A new ByteArray of the text's UTF-8 bytes, its position at the end.
korvex::ByteArrayObject* bytesOf(MethodEnv* env, String* s) {
  korvex::ClassClosure* c = env->toplevel()->builtinClass(core_ids::kClass_ByteArray);
  Atom argv[1] = {c->toAtom()};
  auto* bytes = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(c->construct(0, argv)));
  korvex::StringUtf8Buffer buffer(s);
  bytes->array().write(buffer.bytes(), uint32_t(buffer.length()));
  return bytes;
}

std::string hexOf(MethodEnv* env, korvex::ByteArrayObject* bytes) {
  if (!bytes) korvex::aotThrowNullReference(env);
  korvex::ByteArray& a = bytes->array();
  return spec::bytesToHex(std::string_view(reinterpret_cast<const char*>(a.bytes()), a.length()));
}

String* digest(MethodEnv* env, korvex::ByteArrayObject* bytes) {
  return natives::GroupSpecifier_static_private_calcSHA256Digest(specifierClass(env), bytes);
}

// The salt's hex, then the digest of salt and data together; the data's digest alone without a salt.
String* saltedDigest(MethodEnv* env, String* salt, korvex::ByteArrayObject* data) {
  if (isEmpty(salt)) return digest(env, data);
  korvex::ByteArrayObject* combined = bytesOf(env, salt);
  std::string saltHex = hexOf(env, combined);
  if (!data) korvex::aotThrowNullReference(env);
  korvex::ByteArray& d = data->array();
  if (d.length()) combined->array().write(d.bytes(), d.length());
  combined->array().setPosition(0);
  return join(env, latin1(env, saltHex), digest(env, combined));
}

// A password's two options (itself and its salted digest), or two empty texts.
void setPassword(MethodEnv* env, korvex::ScriptObject* self, String* password, String* salt,
                 uint32_t authType, uint32_t hashType, uint32_t authSlot, uint32_t hashSlot) {
  if (isEmpty(password)) {
    setSlotText(self, authSlot, env->core()->emptyString());
    setSlotText(self, hashSlot, env->core()->emptyString());
    return;
  }
  korvex::ByteArrayObject* bytes = bytesOf(env, password);
  bytes->array().setPosition(0);
  setSlotText(env, self, authSlot, spec::option(authType, hexOf(env, bytes)));
  setSlotText(self, hashSlot, option(env, hashType, saltedDigest(env, salt, bytes)));
}

String* passwordOption(MethodEnv* env, String* password, uint32_t type) {
  return latin1(env,
                spec::option(type, isEmpty(password) ? std::string() : spec::bytesToHex(utf8(password))));
}

// The group address and port, then the source address of the same family without its port.
String* multicastAddress(MethodFrame* frame, String* address, Atom port, String* source) {
  MethodEnv* env = frame->env();
  std::string text = address ? utf8(address) : "null";
  spec::Port p = portOf(port);
  bool six = true;
  spec::Encoded value = spec::ipv6ToHex(text, p);
  if (!value.ok()) {
    six = false;
    value = spec::ipv4ToHex(text, p);
    if (!value.ok()) throwFailure(frame, value);
  }
  if (!isEmpty(source)) {
    spec::Port zero{true, false, 0};
    spec::Encoded from = six ? spec::ipv6ToHex(utf8(source), zero) : spec::ipv4ToHex(utf8(source), zero);
    if (!from.ok()) throwFailure(frame, from);
    value.hex += from.hex.substr(0, from.hex.size() - 4);
  }
  return latin1(env, spec::option(kMulticastAddress, value.hex));
}

void setSwitch(MethodEnv* env, korvex::ScriptObject* self, uint32_t slot, uint32_t type, bool on) {
  setSlotText(env, self, slot, on ? spec::option(type, "") : std::string());
}

bool switchOn(korvex::ScriptObject* self, uint32_t slot) {
  return !isEmpty(slotText(self, slot));
}

void setThrough(MethodFrame* frame, korvex::ScriptObject* self, uint32_t setter, bool on) {
  callVirtual(frame, setter, self->toAtom(), {korvex::booleanAtom(on)});
}

String* textOf(MethodFrame* frame, korvex::ScriptObject* self, uint32_t member) {
  Atom a = callVirtual(frame, member, self->toAtom(), {});
  return korvex::isNullOrUndefined(a) ? nullptr : reinterpret_cast<String*>(korvex::atomPointer(a));
}

}  // namespace group_specifier

namespace compiled {

namespace gs = group_specifier;

void GroupSpecifier_construct(korvex::ScriptObject* self, String* name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  if (gs::isEmpty(name)) net::throwNew(&frame, core_ids::kClass_ArgumentError, "Name can not be empty", 0);
  gs::setSlotText(env, self, ids::kSlot_GroupSpecifier_private_m_tag,
                  spec::option(gs::kName, spec::bytesToHex(gs::utf8(name))));
  gs::setSlotText(self, ids::kSlot_GroupSpecifier_private_m_unique, env->core()->emptyString());
  gs::setThrough(&frame, self, ids::kDisp_GroupSpecifier_set_routingEnabled, false);
  gs::setThrough(&frame, self, ids::kDisp_GroupSpecifier_set_multicastEnabled, false);
  gs::setThrough(&frame, self, ids::kDisp_GroupSpecifier_set_objectReplicationEnabled, false);
  gs::setThrough(&frame, self, ids::kDisp_GroupSpecifier_set_postingEnabled, false);
  callVirtual(&frame, ids::kDisp_GroupSpecifier_setPublishPassword, self->toAtom(),
              {korvex::kNullObjectAtom, korvex::kNullObjectAtom});
  callVirtual(&frame, ids::kDisp_GroupSpecifier_setPostingPassword, self->toAtom(),
              {korvex::kNullObjectAtom, korvex::kNullObjectAtom});
  GroupSpecifier_private_clearIPMulticastAddresses(self, env);
  GroupSpecifier_private_clearBootstrapPeers(self, env);
  gs::setThrough(&frame, self, ids::kDisp_GroupSpecifier_set_serverChannelEnabled, false);
  gs::setThrough(&frame, self, ids::kDisp_GroupSpecifier_set_peerToPeerDisabled, false);
  gs::setThrough(&frame, self, ids::kDisp_GroupSpecifier_set_ipMulticastMemberUpdatesEnabled, false);
  int32_t version = natives::GroupSpecifier_private_get_swfVersion(self) > gs::kLastVersionOneFile ? 2 : 1;
  self->coerceAndSetSlot(ids::kSlot_GroupSpecifier_private_m_minGroupspecVersion, korvex::intToAtom(version));
}

#define TARRO_GROUP_SWITCH(Name, slot, type)                                                 \
  bool GroupSpecifier_get_##Name(korvex::ScriptObject* self, MethodEnv*) {                   \
    return gs::switchOn(self, ids::kSlot_GroupSpecifier_private_##slot);                     \
  }                                                                                          \
  void GroupSpecifier_set_##Name(korvex::ScriptObject* self, bool enabled, MethodEnv* env) { \
    gs::setSwitch(env, self, ids::kSlot_GroupSpecifier_private_##slot, gs::type, enabled);   \
  }
TARRO_GROUP_SWITCH(routingEnabled, m_routing, kRouting)
TARRO_GROUP_SWITCH(multicastEnabled, m_multicast, kMulticast)
TARRO_GROUP_SWITCH(objectReplicationEnabled, m_objectReplication, kObjectReplication)
TARRO_GROUP_SWITCH(postingEnabled, m_posting, kPosting)
TARRO_GROUP_SWITCH(peerToPeerDisabled, m_disablePeerToPeer, kDisablePeerToPeer)
TARRO_GROUP_SWITCH(ipMulticastMemberUpdatesEnabled, m_ipMulticastMemberUpdates, kMemberUpdates)
TARRO_GROUP_SWITCH(serverChannelEnabled, m_openServerChannel, kOpenServerChannel)
#undef TARRO_GROUP_SWITCH

int32_t GroupSpecifier_get_minGroupspecVersion(korvex::ScriptObject* self, MethodEnv*) {
  return korvex::AvmCore::toInt32(self->getSlotAtom(ids::kSlot_GroupSpecifier_private_m_minGroupspecVersion));
}

void GroupSpecifier_set_minGroupspecVersion(korvex::ScriptObject* self, int32_t version, MethodEnv*) {
  self->coerceAndSetSlot(ids::kSlot_GroupSpecifier_private_m_minGroupspecVersion,
                         korvex::intToAtom(version > 1 ? version : 1));
}

// A second name option of random digits. Without random bytes the call fails rather than name the group
// with a predictable text.
void GroupSpecifier_makeUnique(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  String* random =
      natives::GroupSpecifier_static_private_GetCryptoRandomString(gs::specifierClass(env), gs::kUniqueBytes);
  if (!random) net::throwNew(&frame, core_ids::kClass_Error, "No random bytes are available", 0);
  gs::setSlotText(self, ids::kSlot_GroupSpecifier_private_m_unique, gs::option(env, gs::kName, random));
}

void GroupSpecifier_setPublishPassword(korvex::ScriptObject* self, String* password, String* salt,
                                       MethodEnv* env) {
  gs::setPassword(env, self, password, salt, gs::kPublishPassword, gs::kPublishHash,
                  ids::kSlot_GroupSpecifier_private_m_publishAuth,
                  ids::kSlot_GroupSpecifier_private_m_publishAuthHash);
}

void GroupSpecifier_setPostingPassword(korvex::ScriptObject* self, String* password, String* salt,
                                       MethodEnv* env) {
  gs::setPassword(env, self, password, salt, gs::kPostingPassword, gs::kPostingHash,
                  ids::kSlot_GroupSpecifier_private_m_postingAuth,
                  ids::kSlot_GroupSpecifier_private_m_postingAuthHash);
}

void GroupSpecifier_addBootstrapPeer(korvex::ScriptObject* self, String* peerID, MethodEnv* env) {
  uint32_t slot = ids::kSlot_GroupSpecifier_private_m_bootstrapPeers;
  gs::setSlotText(self, slot,
                  gs::join(env, gs::slotText(self, slot), gs::option(env, gs::kBootstrapPeer, peerID)));
}

void GroupSpecifier_addIPMulticastAddress(korvex::ScriptObject* self, String* address, Atom port,
                                          String* source, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  uint32_t slot = ids::kSlot_GroupSpecifier_private_m_ipMulticastAddresses;
  String* encoded = gs::multicastAddress(&frame, address, port, source);
  gs::setSlotText(self, slot, gs::join(env, gs::slotText(self, slot), encoded));
}

String* GroupSpecifier_groupspecWithoutAuthorizations(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  String* text = gs::latin1(env, "G:");
  int32_t version = korvex::AvmCore::toInt32(
      callVirtual(&frame, ids::kDisp_GroupSpecifier_get_minGroupspecVersion, self->toAtom(), {}));
  if (version >= 2)
    text = gs::join(env, text, gs::latin1(env, spec::option(gs::kVersion, spec::vlu(uint32_t(version)))));
  static constexpr uint32_t kOrder[] = {
      ids::kSlot_GroupSpecifier_private_m_routing,
      ids::kSlot_GroupSpecifier_private_m_multicast,
      ids::kSlot_GroupSpecifier_private_m_objectReplication,
      ids::kSlot_GroupSpecifier_private_m_posting,
      ids::kSlot_GroupSpecifier_private_m_publishAuthHash,
      ids::kSlot_GroupSpecifier_private_m_postingAuthHash,
      ids::kSlot_GroupSpecifier_private_m_openServerChannel,
      ids::kSlot_GroupSpecifier_private_m_disablePeerToPeer,
      ids::kSlot_GroupSpecifier_private_m_tag,
      ids::kSlot_GroupSpecifier_private_m_unique,
      ids::kSlot_GroupSpecifier_private_m_ipMulticastMemberUpdates,
  };
  for (uint32_t slot : kOrder) text = gs::join(env, text, gs::slotText(self, slot));
  text = gs::join(env, text, gs::latin1(env, "00"));
  return gs::join(env, text, GroupSpecifier_private_groupspecExtras(self, env));
}

String* GroupSpecifier_authorizations(korvex::ScriptObject* self, MethodEnv* env) {
  return gs::join(env, gs::slotText(self, ids::kSlot_GroupSpecifier_private_m_publishAuth),
                  gs::slotText(self, ids::kSlot_GroupSpecifier_private_m_postingAuth));
}

String* GroupSpecifier_groupspecWithAuthorizations(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  String* spec = gs::textOf(&frame, self, ids::kDisp_GroupSpecifier_groupspecWithoutAuthorizations);
  return gs::join(env, spec, gs::textOf(&frame, self, ids::kDisp_GroupSpecifier_authorizations));
}

String* GroupSpecifier_toString(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return gs::textOf(&frame, self, ids::kDisp_GroupSpecifier_groupspecWithAuthorizations);
}

String* GroupSpecifier_static_encodePostingAuthorization(korvex::ClassClosure*, String* password,
                                                         MethodEnv* env) {
  return gs::passwordOption(env, password, gs::kPostingPassword);
}

String* GroupSpecifier_static_encodePublishAuthorization(korvex::ClassClosure*, String* password,
                                                         MethodEnv* env) {
  return gs::passwordOption(env, password, gs::kPublishPassword);
}

String* GroupSpecifier_static_encodeIPMulticastAddressSpec(korvex::ClassClosure*, String* address, Atom port,
                                                           String* source, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return gs::multicastAddress(&frame, address, port, source);
}

String* GroupSpecifier_static_encodeBootstrapPeerIDSpec(korvex::ClassClosure*, String* peerID,
                                                        MethodEnv* env) {
  return gs::option(env, gs::kBootstrapPeer, peerID);
}

int32_t GroupSpecifier_static_get_maxSupportedGroupspecVersion(korvex::ClassClosure*, MethodEnv*) {
  return gs::kMaxSupportedVersion;
}

void GroupSpecifier_private_clearIPMulticastAddresses(korvex::ScriptObject* self, MethodEnv* env) {
  gs::setSlotText(self, ids::kSlot_GroupSpecifier_private_m_ipMulticastAddresses, env->core()->emptyString());
}

void GroupSpecifier_private_clearBootstrapPeers(korvex::ScriptObject* self, MethodEnv* env) {
  gs::setSlotText(self, ids::kSlot_GroupSpecifier_private_m_bootstrapPeers, env->core()->emptyString());
}

String* GroupSpecifier_private_groupspecExtras(korvex::ScriptObject* self, MethodEnv* env) {
  return gs::join(env, gs::slotText(self, ids::kSlot_GroupSpecifier_private_m_ipMulticastAddresses),
                  gs::slotText(self, ids::kSlot_GroupSpecifier_private_m_bootstrapPeers));
}

// The encoders as private statics.
String* GroupSpecifier_static_private_hexByte(korvex::ClassClosure*, uint32_t byte, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  spec::Encoded e = spec::hexByte(byte);
  if (!e.ok()) gs::throwFailure(&frame, e);
  return gs::latin1(env, e.hex);
}

String* GroupSpecifier_static_private_vlu(korvex::ClassClosure*, uint32_t value, MethodEnv* env) {
  return gs::latin1(env, spec::vlu(value));
}

String* GroupSpecifier_static_private_toOption(korvex::ClassClosure*, uint32_t type, String* value,
                                               MethodEnv* env) {
  return gs::option(env, type, value);
}

String* GroupSpecifier_static_private_inet_ptohex4(korvex::ClassClosure*, String* address, Atom port,
                                                   MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  spec::Encoded e = spec::ipv4ToHex(address ? gs::utf8(address) : "null", gs::portOf(port));
  if (!e.ok()) gs::throwFailure(&frame, e);
  return gs::latin1(env, e.hex);
}

String* GroupSpecifier_static_private_inet_ptohex6(korvex::ClassClosure*, String* address, Atom port,
                                                   MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  spec::Encoded e = spec::ipv6ToHex(address ? gs::utf8(address) : "null", gs::portOf(port));
  if (!e.ok()) gs::throwFailure(&frame, e);
  return gs::latin1(env, e.hex);
}

String* GroupSpecifier_static_private_encodeIPMulticastAddress(korvex::ClassClosure*, String* address,
                                                               Atom port, String* source, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return gs::multicastAddress(&frame, address, port, source);
}

String* GroupSpecifier_static_private_byteArrayToHex(korvex::ClassClosure*, korvex::ByteArrayObject* bytes,
                                                     MethodEnv* env) {
  return gs::latin1(env, gs::hexOf(env, bytes));
}

korvex::ByteArrayObject* GroupSpecifier_static_private_stringToBytes(korvex::ClassClosure*, String* s,
                                                                     MethodEnv* env) {
  return gs::bytesOf(env, s);
}

String* GroupSpecifier_static_private_SHA256(korvex::ClassClosure*, korvex::ByteArrayObject* bytes,
                                             MethodEnv* env) {
  return gs::digest(env, bytes);
}

String* GroupSpecifier_static_private_SaltedSHA256(korvex::ClassClosure*, String* salt,
                                                   korvex::ByteArrayObject* bytes, MethodEnv* env) {
  return gs::saltedDigest(env, salt, bytes);
}

}  // namespace compiled

}  // namespace scripts_platform
