// The class glue of the socket, server socket, datagram socket, certificate view and responder natives, as
// the platform library's generated tables see it: the instance procedures are weak, so an executable without
// these natives still links and makes plain event dispatchers (plain objects for Responder, empty views for
// the certificates).
#pragma once

#include "natives/events/events_glue.h"
#include "natives/net/datagram_socket_object.h"
#include "natives/net/responder_object.h"
#include "natives/net/secure_socket_object.h"
#include "natives/net/server_socket_object.h"
#include "natives/net/socket_object.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createSocketObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createSecureSocketObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createResponderObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createDatagramSocketObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createServerSocketObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createX509CertificateObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createX500DistinguishedNameObjectInstance(
    korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::SocketObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createSocketObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::SecureSocketObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createSecureSocketObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::ResponderObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createResponderObjectInstance;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::DatagramSocketObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createDatagramSocketObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::ServerSocketObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createServerSocketObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::X509CertificateObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createX509CertificateObjectInstance;
  ClassClosure* cls = static_cast<ClassClosure*>(classObject);
  return real
             ? real(classObject)
             : ScriptObject::createOf<coreplayer::X509CertificateObject>(cls->ivtable(), cls->prototypePtr());
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::X500DistinguishedNameObject>(
    ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createX500DistinguishedNameObjectInstance;
  ClassClosure* cls = static_cast<ClassClosure*>(classObject);
  return real ? real(classObject)
              : ScriptObject::createOf<coreplayer::X500DistinguishedNameObject>(cls->ivtable(),
                                                                                cls->prototypePtr());
}

}  // namespace korvex
