// The natives of Clipboard: the access rules of the general clipboard, checked before any argument and
// before any change, and the forwarding of every read and write to the object's platform clipboard. A
// private clipboard (a script's own) is exempt from the rules. The general clipboard's object is made once
// per toplevel and only on the primary player.
#include "natives/events/clipboard_object.h"

#include <memory>

#include "natives/display/bitmap_objects.h"
#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "net/security/security_access.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/url_access.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc.h"
#include "vm/lib/array_object.h"

namespace coreplayer {

namespace {

// "The Clipboard.generalClipboard object may only be read while processing a vexil.events.Event.PASTE
// event."
constexpr int32_t kReadOutsidePaste = 2179;
// "The Clipboard.generalClipboard object may only be written to as the result of user interaction, for
// example by a mouse click or button press."
constexpr int32_t kWriteWithoutUserAction = 2191;
constexpr int32_t kInvalidBitmapData = 2015;

// The caller's context (SecurityError 2000 without running code); null for one the table did not make.
SecurityContext* clipboardCaller(korvex::ScriptObject* self) {
  return dynamic_cast<SecurityContext*>(toplevelOf(self)->currentSecurityContextOrThrow());
}

bool isApplicationContent(SecurityContext* context) {
  return context && context->getSandboxType() == SecurityAccess::kApplication;
}

// The platform clipboard, or none (a player without one): every member then does nothing.
ClipboardPeer* peerOf(ClipboardObject* self) {
  return self->peer();
}

// The general clipboard may be read while a paste event is handled, and by application content.
void checkRead(ClipboardObject* self) {
  ClipboardPeer* peer = peerOf(self);
  if (peer && peer->kind() != ClipboardPeer::kGeneral) return;
  CorePlayer* player = playerCoreOf(self)->player();
  if (player && int64_t(player->currentTimeMs()) < player->clipboardAccessUntil) return;
  if (isApplicationContent(clipboardCaller(self))) return;
  self->toplevel()->throwError(korvex::kSecurityErrorClass, kReadOutsidePaste);
}

// The general clipboard may be written during a user's action, by application or trusted content, and by
// a data handler storing its data.
void checkWrite(ClipboardObject* self) {
  ClipboardPeer* peer = peerOf(self);
  if ((peer && peer->kind() != ClipboardPeer::kGeneral) || self->handlerStoresData) return;
  SecurityContext* context = clipboardCaller(self);
  CorePlayer* player = playerCoreOf(self)->player();
  if (player) {
    const std::shared_ptr<UrlSecurityContext> view =
        context ? SecurityContextUrlView::create(player->gc, context) : nullptr;
    if (player->isUserActionAllowed(view.get())) return;
  }
  if (isApplicationContent(context)) return;
  self->toplevel()->throwError(korvex::kSecurityErrorClass, kWriteWithoutUserAction);
}

void requireArgument(ClipboardObject* self, const void* value, const char* name) {
  if (!value) self->toplevel()->throwNullArgumentError(name);
}

}  // namespace

ClipboardObject::ClipboardObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), player_(playerCoreOf(this)->player()) {
  peer_ = componentFactoryOf(player_).makeClipboardPeer(this, ClipboardPeer::kPrivate);
}

ClipboardObject::~ClipboardObject() {
  // The collector's own teardown, and the core's, leave nothing to run the release with: the player is
  // closing by then, and the core may be gone.
  CorePlayer* player = QZgc::gcOf(this)->isDestroying() ? nullptr : player_;
  if (peer_ && player && !player->isClosing()) {
    peer_->inCallback = true;
    peer_->releaseDeferredData();
    peer_->inCallback = false;
  }
  peer_.reset();
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::ClipboardObject;
using coreplayer::ClipboardPeer;

// Made on the first read: a Clipboard of the class whose private platform clipboard is replaced by the
// general one. A worker has none.
ClipboardObject* Clipboard_static_get_generalClipboard(coreplayer::ClipboardClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  if (!player || !player->isRootPlayer()) return nullptr;
  coreplayer::PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  if (!toplevel->generalClipboard) {
    auto* clipboard = static_cast<ClipboardObject*>(korvex::createInstanceOf<ClipboardObject>(self));
    clipboard->setPeer(nullptr);
    clipboard->setPeer(
        coreplayer::componentFactoryOf(player).makeClipboardPeer(clipboard, ClipboardPeer::kGeneral));
    toplevel->generalClipboard = clipboard;
  }
  return static_cast<ClipboardObject*>(toplevel->generalClipboard.get());
}

korvex::ArrayObject* Clipboard_get_formats(ClipboardObject* self) {
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? peer->formats() : nullptr;
}

void Clipboard_clear(ClipboardObject* self) {
  coreplayer::checkWrite(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  if (peer && !peer->inCallback) peer->clear();
}

void Clipboard_clearData(ClipboardObject* self, korvex::String* format) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, format, "format");
  if (ClipboardPeer* peer = coreplayer::peerOf(self)) peer->clearData(format);
}

bool Clipboard_get_alive(ClipboardObject* self) {
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer && peer->alive;
}

bool Clipboard_get_canReadContents(ClipboardObject* self) {
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer && peer->canReadContents;
}

bool Clipboard_get_canWriteContents(ClipboardObject* self) {
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer && peer->canWriteContents;
}

// The SWF version of the content whose code made this clipboard.
int32_t Clipboard_get_swfVersion(ClipboardObject* self) {
  auto* context = dynamic_cast<coreplayer::SecurityContext*>(self->getCreatorSecurityContext());
  return context ? context->version() : 0;
}

bool Clipboard_get_supportsFilePromise(ClipboardObject* self) {
  auto* cls = static_cast<coreplayer::ClipboardClass*>(
      coreplayer::toplevelOf(self)->platformClass(scripts_platform_ids::kClass_Clipboard));
  if (cls && Clipboard_static_get_generalClipboard(cls) == self) return false;
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer && peer->supportsFilePromise();
}

void Clipboard_private_nativeSetHandler(ClipboardObject* self, korvex::String* format,
                                        korvex::FunctionObject* handler) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, format, "format");
  coreplayer::requireArgument(self, handler, "handler");
  if (ClipboardPeer* peer = coreplayer::peerOf(self))
    peer->setHandler(format, reinterpret_cast<korvex::ScriptObject*>(handler));
}

Atom Clipboard_private_getObjectReference(ClipboardObject* self, korvex::String* format) {
  coreplayer::checkRead(self);
  coreplayer::requireArgument(self, format, "format");
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? peer->getObjectReference(format) : korvex::kUndefinedAtom;
}

void Clipboard_private_putObjectReference(ClipboardObject* self, korvex::String* format, Atom data) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, format, "format");
  if (ClipboardPeer* peer = coreplayer::peerOf(self)) peer->putObjectReference(format, data);
}

korvex::ByteArrayObject* Clipboard_private_getByteArray(ClipboardObject* self, korvex::String* format) {
  coreplayer::checkRead(self);
  coreplayer::requireArgument(self, format, "format");
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? reinterpret_cast<korvex::ByteArrayObject*>(peer->getByteArray(format)) : nullptr;
}

void Clipboard_private_putByteArray(ClipboardObject* self, korvex::String* format,
                                    korvex::ByteArrayObject* bytes) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, format, "format");
  coreplayer::requireArgument(self, bytes, "bytes");
  if (ClipboardPeer* peer = coreplayer::peerOf(self))
    peer->putByteArray(format, reinterpret_cast<korvex::ScriptObject*>(bytes));
}

korvex::String* Clipboard_private_getString(ClipboardObject* self) {
  coreplayer::checkRead(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? peer->getString() : nullptr;
}

void Clipboard_private_putString(ClipboardObject* self, korvex::String* string) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, string, "string");
  if (ClipboardPeer* peer = coreplayer::peerOf(self)) peer->putString(string);
}

korvex::String* Clipboard_private_getHTML(ClipboardObject* self) {
  coreplayer::checkRead(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? peer->getHTML() : nullptr;
}

void Clipboard_private_putHTML(ClipboardObject* self, korvex::String* html) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, html, "html");
  if (ClipboardPeer* peer = coreplayer::peerOf(self)) peer->putHTML(html);
}

korvex::ByteArrayObject* Clipboard_private_getRTF(ClipboardObject* self) {
  coreplayer::checkRead(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? reinterpret_cast<korvex::ByteArrayObject*>(peer->getRTF()) : nullptr;
}

void Clipboard_private_putRTF(ClipboardObject* self, korvex::ByteArrayObject* rtf) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, rtf, "rtf");
  if (ClipboardPeer* peer = coreplayer::peerOf(self))
    peer->putRTF(reinterpret_cast<korvex::ScriptObject*>(rtf));
}

korvex::String* Clipboard_private_getURL(ClipboardObject* self) {
  coreplayer::checkRead(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? peer->getURL() : nullptr;
}

void Clipboard_private_putURL(ClipboardObject* self, korvex::String* url) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, url, "url");
  if (ClipboardPeer* peer = coreplayer::peerOf(self)) peer->putURL(url);
}

coreplayer::BitmapDataObject* Clipboard_private_getBitmapData(ClipboardObject* self) {
  coreplayer::checkRead(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? static_cast<coreplayer::BitmapDataObject*>(peer->getBitmapData()) : nullptr;
}

void Clipboard_private_putBitmapData(ClipboardObject* self, coreplayer::BitmapDataObject* bitmapData) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, bitmapData, "bitmapData");
  const coreplayer::SBitmapCore* pixels = bitmapData->bitmapCore();
  if (!pixels || !pixels->isValid() || !pixels->pixels())
    self->toplevel()->throwArgumentError(coreplayer::kInvalidBitmapData);
  if (ClipboardPeer* peer = coreplayer::peerOf(self)) peer->putBitmapData(bitmapData);
}

korvex::ArrayObject* Clipboard_private_getFileList(ClipboardObject* self) {
  coreplayer::checkRead(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  return peer ? peer->getFileList() : nullptr;
}

void Clipboard_private_nativePutFileList(ClipboardObject* self, korvex::ArrayObject* osPaths) {
  coreplayer::checkWrite(self);
  coreplayer::requireArgument(self, osPaths, "osPaths");
  if (ClipboardPeer* peer = coreplayer::peerOf(self)) peer->putFileList(osPaths);
}

korvex::ArrayObject* Clipboard_private_nativeGetFilePromiseList(ClipboardObject* self) {
  coreplayer::checkRead(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  if (!peer || peer->kind() == ClipboardPeer::kGeneral) return nullptr;
  return peer->filePromiseList();
}

void Clipboard_private_nativePutFilePromiseList(ClipboardObject* self, korvex::ArrayObject* filePromises) {
  coreplayer::checkWrite(self);
  ClipboardPeer* peer = coreplayer::peerOf(self);
  if (!peer || peer->kind() == ClipboardPeer::kGeneral) return;
  coreplayer::requireArgument(self, filePromises, "filePromises");
  peer->putFilePromiseList(filePromises);
}

void Clipboard_private_setHandlerStoringData(ClipboardObject* self, bool value) {
  self->handlerStoresData = value;
}

}  // namespace scripts_platform::natives
