// Loader's natives that need no load of their own: the content with its security check, the LoaderInfo,
// the uncaught-error object, close, unload, the promise's error event and the JPEG deblocking strength; and
// the checks of a URL or byte load, in their order, before the movie the stream or the bytes feed.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "natives/display/display_links.h"
#include "natives/display/loader_movie.h"
#include "natives/display/loader_object.h"
#include "natives/display/stage_object.h"
#include "natives/events/event_hooks.h"
#include "natives/events/security_domain_object.h"
#include "natives/net/url_request_object.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/native_tables.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::DisplayObject;
using coreplayer::LoaderObject;
using coreplayer::PlayerAvmCore;
using coreplayer::PlayerToplevel;

namespace {

// unloadAndStop: the content's nodes depth first; each timeline stops playing, and each movie entered that
// is not its parent node's stops its sounds (and those of its security context when that context is the
// movie's own: loaded bytes run in their loader's) and loses the listeners its code put on the stage.
// (Media streams, connections and the toplevel's registries of movie-bound objects come with their
// classes.)
void stopContent(LoaderObject* self) {
  DisplayObject* shown = self->content();
  coreplayer::CorePlayer* player = static_cast<PlayerAvmCore*>(self->core())->player();
  if (!shown || !shown->node() || !player) return;
  coreplayer::StageObject* stage = coreplayer::stageObjectOf(self);
  auto movieOf = [](const coreplayer::SObject* n) {
    return n && n->timeline() ? n->timeline()->rootMovie.get() : nullptr;
  };
  // The nodes stay in the display tree meanwhile (the list only orders the walk), and stopping allocates
  // nothing collected; the list keeps a deep tree off the stack.
  std::vector<const coreplayer::SObject*> pending{shown->node()};
  while (!pending.empty()) {
    const coreplayer::SObject* n = pending.back();
    pending.pop_back();
    if (n->timeline()) n->timeline()->stopPlaying();
    coreplayer::ScriptPlayer* movie = movieOf(n);
    if (movie && movie != movieOf(n->parent())) {
      const coreplayer::SecurityContext* context =
          coreplayer::SecurityContext::from(movie->securityContext.get());
      player->stopMovieSounds(movie, context && context->getMovie() == movie);
      if (stage) stage->removeListenersOfMovie(movie);
    }
    for (const coreplayer::SObject* c = n->firstChild(); c; c = c->nextSibling()) pending.push_back(c);
  }
}

constexpr int32_t kNoStreamOpened = 2029;
constexpr int32_t kAllowed = 1;
constexpr uint32_t kDeblockingFromVersion = 10;

using coreplayer::toplevelOf;

}  // namespace

DisplayObject* Loader_get_content(LoaderObject* self) {
  DisplayObject* shown = self->content();
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  QZgc::GCObject* caller = code ? code->securityContext() : nullptr;
  if (!shown || !caller || !shown->securityContext()) return nullptr;
  QZgc::GCObject* target = shown->securityContext();
  if (caller != target) {
    int32_t result = coreplayer::eventHooksOf(core).security->getAccessResult(caller, target);
    if (result != kAllowed)
      toplevelOf(self)->throwSecurityViolation(result, "Loader.content",
                                               core->securityContextUrl(caller).c_str(),
                                               core->securityContextUrl(target).c_str());
  }
  return self->loadState() == coreplayer::LoadState::kDecoding ? nullptr : shown;
}

coreplayer::LoaderInfoObject* Loader_get_contentLoaderInfo(LoaderObject* self) {
  return self->contentLoaderInfo();
}

coreplayer::EventDispatcherObject* Loader_private__getUncaughtErrorEvents(LoaderObject* self) {
  return static_cast<coreplayer::EventDispatcherObject*>(self->uncaughtErrorEvents.get());
}

void Loader_private__setUncaughtErrorEvents(LoaderObject* self, coreplayer::EventDispatcherObject* value) {
  self->uncaughtErrorEvents = value;
}

// A running URL load's stream is closed; without one only a file-promise load can be.
void Loader_private__close(LoaderObject* self) {
  self->dropPendingDecode();
  if (self->streamClient)
    self->closeStream();
  else if (!self->promiseLoading)
    toplevelOf(self)->throwIOError(kNoStreamOpened);
  self->promiseLoading = false;
}

void Loader_private__unload(LoaderObject* self, bool stop, bool) {
  if (stop) stopContent(self);
  self->unloadContent();
  // A load still running reports nothing more, nor does its image's decode.
  self->dropPendingDecode();
  self->abandonMovie();
  self->promiseLoading = false;
}

void Loader_private__dispatchIOErrorEvent(LoaderObject* self, int32_t errorID) {
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  if (coreplayer::LoaderInfoObject* info = self->contentLoaderInfo())
    info->dispatchIOErrorEvent(core->internConstantString("ioError"), false, false, errorID, nullptr);
  self->promiseLoading = false;
}

double Loader_private__getJPEGLoaderContextdeblockingfilter(LoaderObject* self, korvex::Atom context) {
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  if (!code || code->swfVersion() < kDeblockingFromVersion) return 0;
  korvex::ClassClosure* jpeg =
      toplevelOf(self)->platformClass(scripts_platform_ids::kClass_JPEGLoaderContext);
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    double value = 0;
    if (jpeg && korvex::isObject(context) && !korvex::isNullOrUndefined(context) && jpeg->isType(context)) {
      auto* o = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(context));
      value = korvex::AvmCore::toNumber(
          toplevelOf(self)->getPublicProperty(o, core->internConstantString("deblockingFilter")));
    }
    frame.endTry();
    return value;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    return 0;
  }
}

}  // namespace scripts_platform::natives

// ---- the checks of a load, in their order

namespace scripts_platform::natives {

namespace {

constexpr int32_t kSharedByteArray = 3735;
constexpr int32_t kEmptyBytes = 2100;
constexpr int32_t kParentIsALoader = 2194;
constexpr int32_t kParameterNotAString = 2196;
constexpr int32_t kOneDomainOnly = 3747;
constexpr int32_t kNoSecurityDomainForBytes = 2114;
constexpr int32_t kNoPolicyFileForBytes = 2115;
constexpr int32_t kNullDomain = 1507;
constexpr int32_t kDomainOfAnotherSecurityDomain = 2112;
constexpr int32_t kCodeImportRefusedForBytes = 3226;
constexpr uint32_t kContextChecksFromVersion = 11;
constexpr uint32_t kOneDomainFromVersion = 19;

uint32_t runningVersion(korvex::ScriptObject* o) {
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(o->core());
  return code ? code->swfVersion() : 0;
}

QZgc::GCObject* callerSecurityDomain(korvex::ScriptObject* o) {
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(o->core());
  coreplayer::SecurityContext* c =
      coreplayer::SecurityContext::from(code ? code->securityContext() : nullptr);
  return c ? c->getSecurityDomain(0) : nullptr;
}

// "onDemand" 0, "onLoad" 1; null keeps the previous policy.
void mapDecodingPolicy(LoaderObject* self, korvex::String* policy) {
  if (!policy) return;
  korvex::StringUtf8Buffer text(policy);
  const std::string name(text.c_str(), size_t(text.length()));
  if (name == "onDemand" || name == "onLoad") {
    self->imageDecodingPolicy = name == "onLoad" ? 1 : 0;
    return;
  }
  toplevelOf(self)->throwArgumentErrorName(korvex::kInvalidEnumError, "imageDecodingPolicy");
}

void checkContentParent(LoaderObject* self, coreplayer::ContainerObject* parent) {
  if (!parent || runningVersion(self) < kContextChecksFromVersion) return;
  korvex::ClassClosure* loader = toplevelOf(self)->platformClass(scripts_platform_ids::kClass_Loader);
  if (loader && loader->isType(parent->toAtom()))
    toplevelOf(self)->throwIllegalOperationError(kParentIsALoader);
}

// Every enumerable value of the parameters is a string (from version 11); they become the context's.
void checkParameters(LoaderObject* self, korvex::Atom parameters) {
  if (!korvex::isObject(parameters) || korvex::isNullOrUndefined(parameters)) return;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(parameters));
  if (runningVersion(self) >= kContextChecksFromVersion) {
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
      if (!korvex::isString(object->nextValue(i)))
        toplevelOf(self)->throwIllegalOperationError(kParameterNotAString);
  }
  if (coreplayer::LoaderInfoObject* info = self->contentLoaderInfo()) info->contextParameters = object;
}

// "FWS", "CWS" or "ZWS" and a version byte other than 0.
bool isSwfSignature(const uint8_t* b, uint32_t length) {
  return length >= 4 && (b[0] == 'F' || b[0] == 'C' || b[0] == 'Z') && b[1] == 'W' && b[2] == 'S' &&
         b[3] != 0;
}

// From version 19 SWF content goes only into the running code's own domain.
void checkOneDomain(LoaderObject* self, coreplayer::ApplicationDomainObject* domain) {
  if (runningVersion(self) < kOneDomainFromVersion) return;
  auto* cls = static_cast<coreplayer::ApplicationDomainClass*>(
      toplevelOf(self)->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
  if (!domain || !domain->sameDomain(ApplicationDomain_static_get_currentDomain(cls)))
    toplevelOf(self)->throwIllegalOperationError(kOneDomainOnly);
}

// A domain whose owner belongs to another security domain than the caller's: SecurityError 2112.
void checkDomainOwner(LoaderObject* self, coreplayer::ApplicationDomainObject* domain) {
  if (domain && domain->ownerContext.get() && domain->ownerSecurityDomain.get() != callerSecurityDomain(self))
    static_cast<PlayerAvmCore*>(self->core())
        ->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kSecurityErrorClassIndex),
                             kDomainOfAnotherSecurityDomain);
}

// The context of a byte load: no security domain, no policy file, a domain of the caller's security domain.
void checkByteContext(LoaderObject* self, bool checkPolicyFile, coreplayer::ApplicationDomainObject* domain,
                      coreplayer::SecurityDomainObject* securityDomain) {
  if (securityDomain) toplevelOf(self)->throwIllegalOperationError(kNoSecurityDomainForBytes);
  if (checkPolicyFile) toplevelOf(self)->throwIllegalOperationError(kNoPolicyFileForBytes);
  if (!domain) toplevelOf(self)->throwArgumentError(kNullDomain);
  checkDomainOwner(self, domain);
}

// What a load of bytes the caller hands over (a byte array or a file promise) sets before its first byte:
// the import and deblocking settings, the context's checks, the movie started under the caller's URL and the
// requested parent where the running version checks it.
void startByteLoad(LoaderObject* self, bool checkPolicyFile,
                   coreplayer::ApplicationDomainObject* applicationDomain,
                   coreplayer::SecurityDomainObject* securityDomain,
                   coreplayer::ContainerObject* requestedContentParent, double deblockingFilter,
                   bool allowCodeImport) {
  self->allowCodeImport = allowCodeImport;
  self->deblockingFilter = deblockingFilter;
  checkByteContext(self, checkPolicyFile, applicationDomain, securityDomain);
  self->policyAllowed = true;
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  const std::string callerUrl = code ? core->securityContextUrl(code->securityContext()) : std::string();
  self->startMovie(callerUrl, applicationDomain, true);
  self->setRequestedContentParent(runningVersion(self) >= kContextChecksFromVersion ? requestedContentParent
                                                                                    : nullptr);
}

}  // namespace

void Loader_private__loadBytes(LoaderObject* self, korvex::ByteArrayObject* bytes, bool checkPolicyFile,
                               coreplayer::ApplicationDomainObject* applicationDomain,
                               coreplayer::SecurityDomainObject* securityDomain,
                               coreplayer::ContainerObject* requestedContentParent, korvex::Atom parameters,
                               double deblockingFilter, bool allowCodeImport,
                               korvex::String* imageDecodingPolicy) {
  if (coreplayer::LoaderInfoObject* info = self->contentLoaderInfo()) info->reset();
  checkParameters(self, parameters);
  if (!bytes) PlayerToplevel::checkNull(self, korvex::kNullObjectAtom, "bytes");
  if (bytes->array().isShareable()) toplevelOf(self)->throwArgumentError(kSharedByteArray);
  self->dropPendingDecode();
  mapDecodingPolicy(self, imageDecodingPolicy);
  self->unloadForLoad();
  const uint32_t length = bytes->array().length();
  if (length == 0) toplevelOf(self)->throwArgumentError(kEmptyBytes);
  checkContentParent(self, requestedContentParent);
  if (isSwfSignature(bytes->array().bytes(), length)) checkOneDomain(self, applicationDomain);
  startByteLoad(self, checkPolicyFile, applicationDomain, securityDomain, requestedContentParent,
                deblockingFilter, allowCodeImport);
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  // The array is the caller's: the feed reads a copy, so a handler that changes it changes nothing here.
  const std::vector<uint8_t> copy(bytes->array().bytes(), bytes->array().bytes() + length);
  if (!self->feedBytes(copy.data(), uint32_t(copy.size())))
    core->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kSecurityErrorClassIndex),
                             kCodeImportRefusedForBytes);
}

// ---- a file promise's load: the script half reads the promise and hands its chunks over

void Loader_private__loadFilePromiseStart(LoaderObject* self, bool checkPolicyFile,
                                          coreplayer::ApplicationDomainObject* applicationDomain,
                                          coreplayer::SecurityDomainObject* securityDomain,
                                          coreplayer::ContainerObject* requestedContentParent,
                                          korvex::Atom parameters, double deblockingFilter,
                                          bool allowCodeImport) {
  if (coreplayer::LoaderInfoObject* info = self->contentLoaderInfo()) info->reset();
  checkParameters(self, parameters);
  self->unloadForLoad();
  checkContentParent(self, requestedContentParent);
  startByteLoad(self, checkPolicyFile, applicationDomain, securityDomain, requestedContentParent,
                deblockingFilter, allowCodeImport);
  self->promiseLoading = true;
  self->openFeed();
}

// One chunk of the promise: the array's bytes go to the movie and the array is emptied. SWF content while
// code import is off is refused as a byte load's is.
void Loader_private__promiseLoadProgress(LoaderObject* self, korvex::ByteArrayObject* bytes) {
  if (!bytes) PlayerToplevel::checkNull(self, korvex::kNullObjectAtom, "bytes");
  const uint32_t length = bytes->array().length();
  if (!self->promiseLoading || length == 0) return;
  const std::vector<uint8_t> chunk(bytes->array().bytes(), bytes->array().bytes() + length);
  bytes->array().setLength(0);
  if (!self->feedChunk(chunk.data(), uint32_t(chunk.size()))) {
    self->promiseLoading = false;
    static_cast<PlayerAvmCore*>(self->core())
        ->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kSecurityErrorClassIndex),
                             kCodeImportRefusedForBytes);
  }
}

// The promise ended (read whole or closed): the bytes received are the movie's length.
void Loader_private__promiseLoadCompleted(LoaderObject* self) {
  if (!self->promiseLoading) return;
  self->promiseLoading = false;
  if (!self->endFeed())
    static_cast<PlayerAvmCore*>(self->core())
        ->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kSecurityErrorClassIndex),
                             kCodeImportRefusedForBytes);
}

void Loader_private__promiseLoadClose(LoaderObject* self) {
  Loader_private__promiseLoadCompleted(self);
}

// ---- a URL load

namespace {

constexpr int32_t kDigestNotSupported = 2042;
constexpr int32_t kSecurityDomainFromLocal = 2142;
constexpr int32_t kSecurityDomainNotTheCallers = 2113;
// The security record's check mode of a script load.
constexpr int32_t kScriptLoadCheck = 2;
constexpr int32_t kProviderApiVersion = 10;
constexpr int32_t kExactHostMatching = 1;

bool endsWithSwf(std::string url) {
  for (char& c : url) c = char(tolower(static_cast<unsigned char>(c)));
  return url.size() >= 4 && url.compare(url.size() - 4, 4, ".swf") == 0;
}

}  // namespace

void Loader_private__load(LoaderObject* self, coreplayer::URLRequestObject* request, bool checkPolicyFile,
                          coreplayer::ApplicationDomainObject* applicationDomain,
                          coreplayer::SecurityDomainObject* securityDomain,
                          coreplayer::ContainerObject* requestedContentParent, korvex::Atom parameters,
                          double deblockingFilter, bool allowCodeImport,
                          korvex::String* imageDecodingPolicy) {
  PlayerToplevel* top = toplevelOf(self);
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  if (!request) PlayerToplevel::checkNull(self, korvex::kNullObjectAtom, "request");
  if (request->hasDigest) top->throwIOError(kDigestNotSupported);
  self->dropPendingDecode();
  mapDecodingPolicy(self, imageDecodingPolicy);
  checkContentParent(self, requestedContentParent);
  if (coreplayer::LoaderInfoObject* info = self->contentLoaderInfo()) info->reset();
  checkParameters(self, parameters);
  self->unloadForLoad();
  self->closeStream();

  // The caller may load the URL.
  auto* caller = dynamic_cast<coreplayer::SecurityContext*>(top->currentSecurityContextOrThrow());
  if (!caller || !caller->table()) top->throwError(korvex::kSecurityErrorClass, 2000);
  coreplayer::CorePlayer* player = core->player();
  const coreplayer::UrlResolution target = request->resolveForLoad(caller);
  const std::string url = target.url.c_str();
  coreplayer::UrlAccessHost access;
  access.networkingMode = player->allowNetworkingMode();
  const std::shared_ptr<coreplayer::UrlSecurityContext> view =
      coreplayer::SecurityContextUrlView::create(player->gc, caller);
  const int32_t verdict =
      coreplayer::checkNavigateUrlScheme(access, url.c_str(), view.get(), coreplayer::kMovieRequest, false);
  if (verdict != coreplayer::kUrlAllowed) {
    top->throwSecurityViolation(verdict, "Loader.load", caller->getUrlText(), url.c_str());
    top->throwSecurityViolation(coreplayer::kUrlSchemeRefused, "Loader.load", caller->getUrlText(),
                                url.c_str());
  }

  // The context: code import is the caller's choice only with its own security domain.
  self->allowCodeImport = true;
  checkDomainOwner(self, applicationDomain);
  uint32_t loadKind = 2;
  if (securityDomain) {
    if (caller->getSandboxType() != 0)
      top->throwError(korvex::kSecurityErrorClass, kSecurityDomainFromLocal,
                      core->newStringUTF8Cstr(caller->getUrlText()), core->newStringUTF8Cstr(url.c_str()));
    if (securityDomain->domain.get() != callerSecurityDomain(self))
      top->throwError(korvex::kSecurityErrorClass, kSecurityDomainNotTheCallers);
    self->allowCodeImport = allowCodeImport;
    loadKind = 4;
  }
  // From version 19 a ".swf" URL goes into the running code's own domain; a URL loaded before is marked,
  // for the movie's reload rule.
  bool reloaded = false;
  if (runningVersion(self) >= kOneDomainFromVersion && endsWithSwf(url)) {
    checkOneDomain(self, applicationDomain);
    if (auto* loaders =
            static_cast<coreplayer::LoaderClass*>(top->platformClass(scripts_platform_ids::kClass_Loader))) {
      std::vector<std::string>& urls = loaders->loadedSwfUrls;
      reloaded = std::find(urls.begin(), urls.end(), url) != urls.end();
      urls.push_back(url);
    }
  }

  coreplayer::ScriptPlayer* movie = self->startMovie(url, applicationDomain, false);
  self->setRequestedContentParent(runningVersion(self) >= kContextChecksFromVersion ? requestedContentParent
                                                                                    : nullptr);
  movie->loaderReloadedSwf = reloaded;
  // The player's verdict on the loaded data: without a policy file, data of another domain stays closed.
  self->policyAllowed =
      coreplayer::checkDataAccess(url, view.get(), kExactHostMatching) == coreplayer::kDataAllowed;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kRethrow);
  try {
    auto* client = new coreplayer::LoaderStreamClient(player->gc, self, self->movieLoad(), caller);
    self->streamClient = client;
    coreplayer::CocoaURLStreamProvider* provider =
        coreplayer::CocoaURLStreamProvider::create(player, player->gc, client, kProviderApiVersion);
    client->setProvider(provider);
    request->configureLoader(provider, caller, target, kScriptLoadCheck);
    provider->loadKind = loadKind;
    provider->setScriptPlayer(movie);
    if (!self->streamClient) top->throwIOError(kNoStreamOpened);
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    self->abandonMovie();
    throw;
  }
  self->streamClient->postsMultipart = request->hasMultipartBody(false);
  self->beginLoad(request->effectiveURL());
  self->deblockingFilter = deblockingFilter;
  // With checkPolicyFile the target's policy files decide whether the content's data may be read, and the
  // stream starts once they answered; else the player's verdict stands and the stream starts at once.
  if (checkPolicyFile)
    self->streamClient->checkPolicyThenStart();
  else
    self->streamClient->queueStart();
}

}  // namespace scripts_platform::natives
