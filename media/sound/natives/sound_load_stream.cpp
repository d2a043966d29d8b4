// A Sound's URL load: the platform stream's events, delivered on the main thread inside the player's entry,
// grow the sound's data and become its events. A load whose data would pass 2^31 - 1 bytes, a stream error,
// and a redirect from a network URL to a local scheme end it with IOErrorEvent 2032.
#include "media/sound/natives/sound_load_stream.h"

#include <strings.h>

#include "media/sound/natives/sound_objects.h"
#include "natives/events/event_dispatch.h"
#include "natives/net/url_request_object.h"
#include "net/loader/http_headers.h"
#include "net/loader/url_stream_client.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

namespace {

constexpr int32_t kStreamError = 2032;
constexpr int32_t kCannotSendData = 2049;
constexpr int32_t kCannotSendHeaders = 2170;

korvex::String* constant(SoundObject* sound, const char* text) {
  return sound->core()->internConstantString(text);
}

bool hasScheme(const std::string& url, const char* scheme) {
  size_t at = 0;
  while (at < url.size() && (url[at] == ' ' || url[at] == '\t')) ++at;
  return strncasecmp(url.c_str() + at, scheme, std::strlen(scheme)) == 0;
}

}  // namespace

bool isRedirectToLocalScheme(const std::string& from, const std::string& to) {
  const bool network = hasScheme(from, "http:") || hasScheme(from, "https:");
  return network && (hasScheme(to, "file:") || hasScheme(to, "app:") || hasScheme(to, "app-storage:"));
}

SoundLoadStream* SoundLoadStream::start(CorePlayer* player, SoundObject* sound, const std::string& url,
                                        SecurityContext* caller, bool checkPolicyFile,
                                        URLRequestObject* request) {
  auto* stream = new SoundLoadStream(sound, url);
  stream->provider_ = CocoaURLStreamProvider::create(player, player->gc, stream, 10);
  UrlResolution target;
  target.set(url.c_str(), nullptr, false);
  if (request) {
    korvex::ExceptionFrame frame(sound->core(), korvex::ExceptionFrame::kRethrow);
    try {
      request->configureLoader(stream->provider_, caller, target);
      frame.endTry();
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
      stream->end();
      throw;
    }
    stream->provider_->targetObject = sound;
    stream->provider_->targetHeld = true;
  } else {
    URLStreamProvider::Request r;
    r.url = target;
    r.options.followRedirects = true;
    r.targetObject = sound;
    r.keepTarget = true;
    r.contentVersion = player->contentVersion();
    stream->provider_->setRequest(std::move(r));
  }
  sound->loadStream = stream;
  stream->checkPolicyFile_ = checkPolicyFile;
  if (caller) {
    stream->requesterUrl_ = caller->getUrlText();
    stream->table_ = caller->table();
  }
  if (!stream->proceed(kSendCheck, caller)) return nullptr;
  return sound->loadStream == stream ? stream : nullptr;
}

bool SoundLoadStream::proceed(int32_t step, SecurityContext* caller) {
  const char* headers = provider_->requestHeaders ? provider_->requestHeaders->c_str() : nullptr;
  for (; caller && step < kTransfer; step++) {
    const bool needed = step == kSendCheck     ? provider_->hasBody()
                        : step == kHeaderCheck ? HttpHeaders(headers, 2).hasHeaders()
                                               : checkPolicyFile_;
    if (!needed) continue;
    // The check answers on the player thread; the stream is found again by its provider's id.
    const int64_t id = provider_->id;
    const std::string target = url_;
    submitDataCheck(caller, url_, id, step == kHeaderCheck ? headers : nullptr,
                    [id, step, target](SecurityCheckRequest* check, bool allowed) {
                      auto* provider = dynamic_cast<URLStreamProvider*>(asyncRegistry().findById(id));
                      auto* waiting = provider ? dynamic_cast<SoundLoadStream*>(provider->callback) : nullptr;
                      if (!waiting || !waiting->live()) return;
                      SecurityContext* context = check ? check->context() : nullptr;
                      // The policy files' verdict on the data is the sound's URL context's, not a refusal.
                      if (allowed || step == kPolicyCheck) {
                        waiting->proceed(step + 1, context);
                        return;
                      }
                      waiting->refuse(step == kSendCheck ? kCannotSendData : kCannotSendHeaders,
                                      context ? context->getUrlText() : "", target);
                    });
    return true;
  }
  return begin();
}

void SoundLoadStream::refuse(int32_t errorId, const std::string& requester, const std::string& target) {
  SoundObject* sound = live();
  if (!sound) return;
  end();
  korvex::AvmCore* core = sound->core();
  sound->dispatchSecurityErrorEvent(errorId, core->newStringUTF8Cstr(requester.c_str()),
                                    core->newStringUTF8Cstr(target.c_str()), nullptr);
}

void SoundLoadStream::reportRefused(const char* text) {
  refuse(kCannotSendHeaders, url_, text ? text : "");
}

bool SoundLoadStream::begin() {
  if (provider_->start()) return true;
  // An immediate failure has already reported itself through failed().
  if (sound_ && sound_->loadStream == this) cancel();
  return false;
}

SoundObject* SoundLoadStream::live() const {
  if (!sound_ || provider_->cancelled.load()) return nullptr;
  CorePlayer* player = playerCoreOf(sound_)->player();
  return player && !player->isAborting() ? sound_ : nullptr;
}

void SoundLoadStream::cancel() {
  end();
}

void SoundLoadStream::end() {
  if (sound_ && sound_->loadStream == this) sound_->loadStream = nullptr;
  sound_ = nullptr;
  // The registry deletes the provider (and this client) once nothing runs for it.
  provider_->cancelAndRelease();
}

void SoundLoadStream::destroy() {
  if (sound_ && sound_->loadStream == this) sound_->loadStream = nullptr;
  delete this;
}

void SoundLoadStream::responseStarted(int64_t length) {
  SoundObject* sound = live();
  if (!sound) return;
  if (!opened_) {
    opened_ = true;
    dispatchSimpleEvent(sound, constant(sound, "open"), false, false);
    if (!live()) return;
  }
  sound->bytesTotal = length < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(length, UINT32_MAX));
  sound->dispatchProgressEvent(constant(sound, "progress"), false, false, sound->bytesLoaded,
                               sound->bytesTotal);
}

bool SoundLoadStream::finalUrl(const char* text) {
  SoundObject* sound = live();
  if (!sound) return true;
  const std::string next = text ? text : "";
  if (isRedirectToLocalScheme(url_, next)) {
    // Message 51 to a connected debugger names the two URLs.
    if (table_ && table_->host().debuggerConnected())
      table_->host().sendDebuggerMessage(51, url_.c_str(), next.c_str());
    failed();
    return false;
  }
  if (table_ && isSettingsManagerRedirect(next, requesterUrl_, table_->settings().settingsManagerUrl)) {
    failed();
    return false;
  }
  sound->url = reportedRedirectUrl(next, url_);
  // The data's context follows the URL fetched; a redirect to another domain may hide that URL.
  sound->redirectInaccessible = !isSameDomain(next.c_str(), url_.c_str());
  CorePlayer* player = playerCoreOf(sound)->player();
  if (SecurityServices* security = player ? player->securityServices() : nullptr) {
    SecurityContext* before = security->contextOf(sound->urlContext.get());
    if (SecurityContext* context =
            security->resourceContextForUrl(sound->url, security->contextVersion(before)))
      sound->urlContext = security->objectOf(context);
  }
  return true;
}

void SoundLoadStream::dataReceived(const uint8_t* bytes, size_t length) {
  SoundObject* sound = live();
  if (!sound || length == 0) return;
  const SoundLoadBuffer::Append result = sound->data().append(
      bytes, static_cast<int64_t>(length), playerCoreOf(sound)->player()->contentVersion());
  if (result == SoundLoadBuffer::Append::kTooLarge) {
    failed();
    return;
  }
  sound->bytesLoaded += static_cast<uint32_t>(length);
  sound->dispatchProgressEvent(constant(sound, "progress"), false, false, sound->bytesLoaded,
                               sound->bytesTotal);
  if (result == SoundLoadBuffer::Append::kId3Due && live()) {
    dispatchSimpleEvent(sound, constant(sound, "id3"), false, false);
  }
}

void SoundLoadStream::completed() {
  SoundObject* sound = live();
  if (!sound) return;
  sound->data().complete();
  if (sound->data().hasId3v1()) dispatchSimpleEvent(sound, constant(sound, "id3"), false, false);
  if (live()) dispatchSimpleEvent(sound, constant(sound, "complete"), false, false);
  if (sound_ == sound) end();
}

void SoundLoadStream::failed() {
  SoundObject* sound = live();
  if (!sound) return;
  end();
  korvex::String* url = sound->core()->newStringUTF8Cstr(url_.c_str());
  sound->dispatchIOErrorEvent(constant(sound, "ioError"), false, false, kStreamError, url);
}

}  // namespace coreplayer
