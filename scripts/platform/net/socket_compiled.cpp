// The compiled members of vexil.net's raw connections. Socket runs a connect timer (a vexil.utils::Timer,
// so it ticks on the player's interval timers) that reports the security error prepared by `connect` when
// no connection came up in time; SecureSocket maps the TLS result to a certificate status; XMLSocket frames
// zero-ended messages (UTF-8, or UTF-16 after its byte-order mark) over an inner Socket, keeping the
// incomplete one in a ByteArray read and written through its members; LocalConnection is a property bag that
// connects to nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts/platform/net/stub_bag.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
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
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;
using scripts_core::callVirtual;

namespace sockets {

constexpr uint32_t kDefaultTimeout = 20000;
constexpr uint32_t kMinTimeout = 250;
// The longest message an XMLSocket keeps waiting for its zero byte, as the legacy XML socket allows.
constexpr double kMessageLimit = double(uint32_t{16} << 20);

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

Atom orNull(String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

Atom number(MethodEnv* env, double v) {
  return env->core()->doubleToAtom(v);
}

double toNumber(Atom a) {
  return korvex::AvmCore::toNumber(a);
}

void listen(MethodFrame* frame, Atom target, const char* type, Atom listener) {
  callVirtual(frame, ids::kDisp_EventDispatcher_addEventListener, target,
              {net::text(frame->env(), type), listener, korvex::kFalseAtom, korvex::intToAtom(0),
               korvex::kFalseAtom});
}

Atom timerOf(MethodEnv* env, coreplayer::SocketObject* self) {
  Atom timer = self->getSlotAtom(ids::kSlot_Socket_private__timeoutTimer);
  if (korvex::isNullOrUndefined(timer)) korvex::aotThrowNullReceiver(env, timer);
  return timer;
}

// The inner socket of an XMLSocket; a missing one is TypeError 1009.
Atom innerOf(MethodEnv* env, coreplayer::XMLSocketObject* self) {
  Atom inner = self->getSlotAtom(ids::kSlot_XMLSocket_private__internalSocket);
  if (korvex::isNullOrUndefined(inner)) env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  return inner;
}

Atom bufferOf(MethodEnv* env, coreplayer::XMLSocketObject* self) {
  Atom buffer = self->getSlotAtom(ids::kSlot_XMLSocket_private__rcvBuffer);
  if (korvex::isNullOrUndefined(buffer)) korvex::aotThrowNullReceiver(env, buffer);
  return buffer;
}

double bufferNumber(MethodFrame* frame, Atom buffer, uint32_t getter) {
  return toNumber(callVirtual(frame, getter, buffer, {}));
}

void setBufferNumber(MethodFrame* frame, Atom buffer, uint32_t setter, double v) {
  callVirtual(frame, setter, buffer, {number(frame->env(), v)});
}

double bytesInPacket(coreplayer::XMLSocketObject* self) {
  return toNumber(self->getSlotAtom(ids::kSlot_XMLSocket_private__bytesInPacket));
}

void setBytesInPacket(MethodEnv* env, coreplayer::XMLSocketObject* self, double v) {
  self->coerceAndSetSlot(ids::kSlot_XMLSocket_private__bytesInPacket, number(env, v));
}

korvex::ByteArray& bytesOf(Atom buffer) {
  return reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(buffer))->array();
}

// The index of the first zero byte in [from, end) of the buffer, or end.
double nextZero(Atom buffer, double from, double end) {
  korvex::ByteArray& array = bytesOf(buffer);
  double stop = std::min(end, double(array.length()));
  if (!(from < stop)) return end;
  const uint8_t* bytes = array.bytes();
  const void* zero = std::memchr(bytes + size_t(from), 0, size_t(stop - from));
  return zero ? double(static_cast<const uint8_t*>(zero) - bytes) : end;
}

// The count bytes that begin at from copied to the front, one by one in order, as far as the buffer holds
// them (a byte past the end reads as zero, as storing undefined into a byte array stores).
void moveToFront(Atom buffer, double from, double count) {
  korvex::ByteArray& array = bytesOf(buffer);
  for (double i = 0; i < count; ++i) {
    double source = from + i;
    uint8_t byte = source < double(array.length()) ? array.bytes()[size_t(source)] : 0;
    *array.writableBytesAt(uint32_t(i)) = byte;
  }
}

// A message (its bytes [from, from + length) of the buffer, without the zero byte) of at least two bytes that
// begins FE FF or FF FE is UTF-16 text, big or little endian, after those two bytes; an odd last byte is
// dropped. Null for any other message, and for one the buffer no longer holds whole: it is read as UTF-8.
String* utf16Message(korvex::AvmCore* core, Atom buffer, double from, double length) {
  korvex::ByteArray& array = bytesOf(buffer);
  if (length < 2 || from < 0 || from + length > double(array.length())) return nullptr;
  const uint8_t* bytes = array.bytes() + size_t(from);
  const bool bigEndian = bytes[0] == 0xfe && bytes[1] == 0xff;
  if (!bigEndian && !(bytes[0] == 0xff && bytes[1] == 0xfe)) return nullptr;
  std::u16string units(size_t(length - 2) / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const uint8_t first = bytes[2 + 2 * i], second = bytes[3 + 2 * i];
    units[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
  }
  return core->newStringUTF16(units.data(), int32_t(units.size()));
}

// A message that grew past the limit without its zero byte: the connection closes and the XMLSocket
// reports an "ioError"; the buffer starts empty.
void dropOverlong(MethodFrame* frame, coreplayer::XMLSocketObject* self, Atom inner, Atom buffer) {
  MethodEnv* env = frame->env();
  setBytesInPacket(env, self, 0);
  setBufferNumber(frame, buffer, core_ids::kDisp_ByteArray_set_length, 0);
  setBufferNumber(frame, buffer, core_ids::kDisp_ByteArray_set_position, 0);
  callVirtual(frame, ids::kDisp_Socket_close, inner, {});
  Atom event = net::construct(frame, ids::kClass_IOErrorEvent, ids::kName_vexil_events_IOErrorEvent,
                              {net::text(env, "ioError"), korvex::kFalseAtom, korvex::kFalseAtom,
                               net::text(env, "Error #2031: Socket Error."), korvex::intToAtom(2031)});
  callVirtual(frame, ids::kDisp_EventDispatcher_dispatchEvent, self->toAtom(), {event});
}

}  // namespace sockets

namespace compiled {

// ---- Socket

void Socket_construct(coreplayer::SocketObject* self, String* host, int32_t port, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  events::constructBaseWith(env, self, {korvex::kNullObjectAtom});
  Atom socket = self->toAtom();
  callVirtual(&frame, ids::kDisp_Socket_private__init, socket, {});
  if (host) callVirtual(&frame, ids::kDisp_Socket_connect, socket, {host->toAtom(), korvex::intToAtom(port)});
}

void Socket_private__init(coreplayer::SocketObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (korvex::aotToBoolean(nullptr, self->getSlotAtom(ids::kSlot_Socket_private__timeoutTimer))) return;
  self->coerceAndSetSlot(ids::kSlot_Socket_private__timeout, korvex::uintToAtom(sockets::kDefaultTimeout));
  Atom timer = net::construct(&frame, ids::kClass_Timer, ids::kName_Timer,
                              {sockets::number(env, sockets::kDefaultTimeout), korvex::intToAtom(0)});
  self->coerceAndSetSlot(ids::kSlot_Socket_private__timeoutTimer, timer);
  sockets::listen(&frame, timer, "timer",
                  net::member(&frame, self->toAtom(), ids::kName_Socket_private_onTimeout));
}

void Socket_connect(coreplayer::SocketObject* self, String* host, int32_t port, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom socket = self->toAtom();
  callVirtual(&frame, ids::kDisp_Socket_private__init, socket, {});
  Atom message = callVirtual(&frame, ids::kDisp_Socket_private_internalGetSecurityErrorMessage, socket,
                             {sockets::orNull(host), korvex::intToAtom(port)});
  Atom event =
      net::construct(&frame, ids::kClass_SecurityErrorEvent, ids::kName_vexil_events_SecurityErrorEvent,
                     {net::text(env, "securityError"), korvex::kFalseAtom, korvex::kFalseAtom, message,
                      korvex::intToAtom(0)});
  self->coerceAndSetSlot(ids::kSlot_Socket_private__timeoutEvent, event);
  Atom timer = sockets::timerOf(env, self);
  callVirtual(&frame, ids::kDisp_Timer_reset, timer, {});
  callVirtual(&frame, ids::kDisp_Timer_set_delay, timer,
              {self->getSlotAtom(ids::kSlot_Socket_private__timeout)});
  callVirtual(&frame, ids::kDisp_Timer_start, timer, {});
  callVirtual(&frame, ids::kDisp_Socket_private_internalConnect, socket,
              {sockets::orNull(host), korvex::intToAtom(port)});
}

uint32_t Socket_get_timeout(coreplayer::SocketObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toUint32(self->getSlotAtom(ids::kSlot_Socket_private__timeout));
}

void Socket_set_timeout(coreplayer::SocketObject* self, uint32_t value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_Socket_private__timeout,
                         korvex::uintToAtom(value < sockets::kMinTimeout ? sockets::kMinTimeout : value));
}

void Socket_private_onTimeout(coreplayer::SocketObject* self, coreplayer::TimerEventObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom socket = self->toAtom();
  callVirtual(&frame, ids::kDisp_Timer_stop, sockets::timerOf(env, self), {});
  Atom app = callVirtual(&frame, ids::kDisp_Socket_private_wasCalledByAppContent, socket,
                         {net::text(env, "tarro2.0")});
  if (korvex::aotToBoolean(nullptr, app)) {
    callVirtual(&frame, ids::kDisp_Socket_private_internalOnError, socket, {});
    return;
  }
  bool failed = korvex::aotToBoolean(
      nullptr, callVirtual(&frame, ids::kDisp_Socket_private_didFailureOccur, socket, {}));
  if (!failed &&
      korvex::aotToBoolean(nullptr, callVirtual(&frame, ids::kDisp_Socket_get_connected, socket, {})))
    return;
  callVirtual(&frame, ids::kDisp_EventDispatcher_dispatchEvent, socket,
              {self->getSlotAtom(ids::kSlot_Socket_private__timeoutEvent)});
}

void Socket_close(coreplayer::SocketObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom socket = self->toAtom();
  callVirtual(&frame, ids::kDisp_Socket_private__init, socket, {});
  Atom timer = sockets::timerOf(env, self);
  callVirtual(&frame, ids::kDisp_Timer_stop, timer, {});
  callVirtual(&frame, ids::kDisp_Timer_reset, timer, {});
  callVirtual(&frame, ids::kDisp_Socket_private_internalClose, socket, {});
}

// ---- SecureSocket

void SecureSocket_connect(coreplayer::SecureSocketObject* self, String* host, int32_t port, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::callBase(&frame, ids::kDisp_Socket_connect, self->toAtom(),
                {sockets::orNull(host), korvex::intToAtom(port)});
}

String* SecureSocket_get_serverCertificateStatus(coreplayer::SecureSocketObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom socket = self->toAtom();
  if (korvex::aotToBoolean(
          nullptr, callVirtual(&frame, ids::kDisp_SecureSocket_private_getConnectionResultSet, socket, {}))) {
    Atom result = callVirtual(&frame, ids::kDisp_SecureSocket_private_getConnectionResult, socket, {});
    return korvex::aotCoerceToString(
        &frame,
        callVirtual(&frame, ids::kDisp_SecureSocket_private_connectionResultToCertStatus, socket, {result}));
  }
  return env->core()->internStringLatin1("unknown");
}

String* SecureSocket_private_connectionResultToCertStatus(coreplayer::SecureSocketObject*, uint32_t result,
                                                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  // Indexed by the connection result; every other value is "invalid".
  static constexpr const char* kStatus[] = {
      "trusted",          "invalid", "invalid", "invalid",      "invalid",     "expired", "principalMismatch",
      "untrustedSigners", "revoked", "invalid", "invalidChain", "notYetValid", "invalid"};
  const char* status = result < std::size(kStatus) ? kStatus[result] : "invalid";
  return env->core()->internStringLatin1(status);
}

// ---- XMLSocket

void XMLSocket_construct(coreplayer::XMLSocketObject* self, String* host, int32_t port, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  events::constructBaseWith(env, self, {korvex::kNullObjectAtom});
  Atom bytes = env->toplevel()->builtinClass(core_ids::kClass_ByteArray)->toAtom();
  Atom argv[1] = {bytes};
  self->coerceAndSetSlot(ids::kSlot_XMLSocket_private__rcvBuffer,
                         korvex::aotConstruct(&frame, bytes, 1, argv));
  sockets::setBytesInPacket(env, self, 0);
  Atom inner = net::construct(&frame, ids::kClass_Socket, ids::kName_Socket,
                              {sockets::orNull(host), korvex::intToAtom(port)});
  self->coerceAndSetSlot(ids::kSlot_XMLSocket_private__internalSocket, inner);
  Atom reflect = net::member(&frame, self->toAtom(), ids::kName_XMLSocket_private_reflectEvent);
  for (const char* type : {"close", "connect", "ioError", "securityError"})
    sockets::listen(&frame, inner, type, reflect);
  sockets::listen(&frame, inner, "socketData",
                  net::member(&frame, self->toAtom(), ids::kName_XMLSocket_private_scanAndSendEvent));
}

void XMLSocket_connect(coreplayer::XMLSocketObject* self, String* host, int32_t port, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_Socket_connect, sockets::innerOf(env, self),
              {sockets::orNull(host), korvex::intToAtom(port)});
}

void XMLSocket_close(coreplayer::XMLSocketObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_Socket_close, sockets::innerOf(env, self), {});
}

bool XMLSocket_get_connected(coreplayer::XMLSocketObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::aotToBoolean(
      nullptr, callVirtual(&frame, ids::kDisp_Socket_get_connected, sockets::innerOf(env, self), {}));
}

int32_t XMLSocket_get_timeout(coreplayer::XMLSocketObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toInt32(
      callVirtual(&frame, ids::kDisp_Socket_get_timeout, sockets::innerOf(env, self), {}));
}

void XMLSocket_set_timeout(coreplayer::XMLSocketObject* self, int32_t value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_Socket_set_timeout, sockets::innerOf(env, self),
              {korvex::uintToAtom(uint32_t(value))});
}

void XMLSocket_send(coreplayer::XMLSocketObject* self, Atom object, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom inner = sockets::innerOf(env, self);
  if (korvex::isNullOrUndefined(object)) korvex::aotThrowNullReceiver(env, object);
  Atom text;
  if (env->toplevel()->builtinClass(core_ids::kClass_XML)->isType(object))
    text = callVirtual(&frame, core_ids::kDisp_XML_AS3_toXMLString, object, {});
  else {
    korvex::Multiname toString = net::runtimeName(env, env->core()->internStringLatin1("toString"));
    Atom argv[1] = {object};
    text = korvex::aotCallPropertyArgs(&frame, &toString, 1, argv);
  }
  callVirtual(&frame, ids::kDisp_Socket_writeUTFBytes, inner,
              {sockets::orNull(korvex::aotCoerceToString(&frame, text))});
  callVirtual(&frame, ids::kDisp_Socket_writeByte, inner, {korvex::intToAtom(0)});
  callVirtual(&frame, ids::kDisp_Socket_flush, inner, {});
}

void XMLSocket_private_reflectEvent(coreplayer::XMLSocketObject* self, coreplayer::EventObject* event,
                                    MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_EventDispatcher_dispatchEvent, self->toAtom(),
              {event ? event->toAtom() : korvex::kNullObjectAtom});
}

void XMLSocket_private_scanAndSendEvent(coreplayer::XMLSocketObject* self, coreplayer::EventObject*,
                                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom inner = sockets::innerOf(env, self);
  Atom buffer = sockets::bufferOf(env, self);
  double restore = sockets::bufferNumber(&frame, buffer, core_ids::kDisp_ByteArray_get_position);
  if (sockets::toNumber(callVirtual(&frame, ids::kDisp_Socket_get_bytesAvailable, inner, {})) != 0) {
    callVirtual(&frame, ids::kDisp_Socket_readBytes, inner,
                {buffer, sockets::number(env, restore), korvex::intToAtom(0)});
    sockets::setBufferNumber(&frame, buffer, core_ids::kDisp_ByteArray_set_position, restore);
  }
  double scanEnd = sockets::bytesInPacket(self) +
                   sockets::bufferNumber(&frame, buffer, core_ids::kDisp_ByteArray_get_bytesAvailable);
  double start = 0;
  double index = sockets::bytesInPacket(self);
  while (index < scanEnd) {
    // The next zero byte at or after index, looked for in the buffer's bytes as they are now (a listener
    // may have changed them); a byte past the end is not zero, as reading it would give undefined.
    double zero = sockets::nextZero(buffer, index, scanEnd);
    double inPacket = sockets::bytesInPacket(self) + (zero < scanEnd ? zero + 1 : scanEnd) - index;
    sockets::setBytesInPacket(env, self, inPacket);
    if (zero >= scanEnd) break;
    index = zero + 1;
    sockets::setBufferNumber(&frame, buffer, core_ids::kDisp_ByteArray_set_position, start);
    String* wide = sockets::utf16Message(env->core(), buffer, start, inPacket - 1);
    Atom text = wide ? wide->toAtom()
                     : callVirtual(&frame, core_ids::kDisp_ByteArray_readUTFBytes, buffer,
                                   {sockets::number(env, inPacket)});
    Atom event = net::construct(&frame, ids::kClass_DataEvent, ids::kName_vexil_events_DataEvent,
                                {net::text(env, "data"), korvex::kFalseAtom, korvex::kFalseAtom, text});
    callVirtual(&frame, ids::kDisp_EventDispatcher_dispatchEvent, self->toAtom(), {event});
    start += inPacket;
    sockets::setBytesInPacket(env, self, 0);
  }
  double pending = sockets::bytesInPacket(self);
  if (pending > sockets::kMessageLimit) return sockets::dropOverlong(&frame, self, inner, buffer);
  if (pending == 0) {
    sockets::setBufferNumber(&frame, buffer, core_ids::kDisp_ByteArray_set_length, 0);
    sockets::setBufferNumber(&frame, buffer, core_ids::kDisp_ByteArray_set_position, 0);
    return;
  }
  // The tail of the incomplete message moves to the front (nothing to move when it already starts there).
  if (start != 0) sockets::moveToFront(buffer, start, pending);
  sockets::setBufferNumber(&frame, buffer, core_ids::kDisp_ByteArray_set_length, pending);
  sockets::setBufferNumber(&frame, buffer, core_ids::kDisp_ByteArray_set_position, pending);
}

// ---- LocalConnection

void LocalConnection_construct(coreplayer::LocalConnectionObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_LocalConnection_private_stubProperties, korvex::kNullObjectAtom);
  events::constructBaseWith(env, self, {korvex::kNullObjectAtom});
  Atom connection = self->toAtom();
  callVirtual(&frame, ids::kDisp_LocalConnection_private_initStubProperties, connection, {});
  callVirtual(&frame, ids::kDisp_LocalConnection_private_setStubProperty, connection,
              {net::text(env, "client"), korvex::kNullObjectAtom});
}

void LocalConnection_private_initStubProperties(coreplayer::LocalConnectionObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::newStubBag(&frame, self, ids::kSlot_LocalConnection_private_stubProperties);
}

void LocalConnection_private_setStubProperty(coreplayer::LocalConnectionObject* self, String* name,
                                             Atom value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::setStub(&frame, self, ids::kSlot_LocalConnection_private_stubProperties, name, value);
}

Atom LocalConnection_private_getStubProperty(coreplayer::LocalConnectionObject* self, String* name,
                                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return net::getStub(&frame, self, ids::kSlot_LocalConnection_private_stubProperties, name);
}

Atom LocalConnection_get_client(coreplayer::LocalConnectionObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom client = callVirtual(&frame, ids::kDisp_LocalConnection_private_getStubProperty, self->toAtom(),
                            {net::text(env, "client")});
  return client == korvex::kUndefinedAtom ? korvex::kNullObjectAtom : client;
}

void LocalConnection_set_client(coreplayer::LocalConnectionObject* self, Atom client, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_LocalConnection_private_setStubProperty, self->toAtom(),
              {net::text(env, "client"), client});
}

}  // namespace compiled

}  // namespace scripts_platform
