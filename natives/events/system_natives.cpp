// The static natives of System (memory figures, collection hints, the code-page switch, exit and the
// no-op members) and of Security (the domain grants, the policy file, exactSettings). Each checks its caller
// and arguments and hands the work to the collector, the core player or the security layer.
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "natives/events/event_dispatch.h"
#include "natives/events/security_domain_object.h"
#include "natives/instance_glue.h"
#include "net/security/security_access.h"
#include "net/security/security_calls.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "net/url/url_resolution.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/core/player/interval_timers.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/url_access.h"
#include "player/core/player/url_request.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/debugger.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/e4x_node.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"

namespace coreplayer {

namespace {

constexpr double kPageBytes = 4096;
// "System.exit is only available in the standalone Vexil Player."
constexpr int32_t kExitUnavailable = 2018;
// "Only String arguments are permitted for allowDomain and allowInsecureDomain."
constexpr int32_t kAllowDomainStringsOnly = 2052;
// "The value of Security.exactSettings cannot be changed after it has been used."
constexpr int32_t kExactSettingsLocked = 2054;
// "Application-sandbox content cannot access this feature."
constexpr int32_t kApplicationSandboxOnly = 3207;
constexpr double kDefaultImminence = 0.75;
// "Certain actions, such as those that display a pop-up window, may only be invoked upon user interaction,
// for example by a mouse click or button press."
constexpr int32_t kUserActionRequired = 2176;
// "The value of Security.disableAVM1Loading cannot be set unless the caller can access the stage and is in
// an ActionScript 3.0 SWF file."
constexpr int32_t kLegacyLoadingSwitchRefused = 2110;
// "Security sandbox violation: %1 cannot make fscommand calls to %2 (allowScriptAccess is %3)."
constexpr int32_t kFSCommandRefused = 2149;

[[noreturn]] void throwSecurityError(korvex::ScriptObject* self, int32_t id) {
  self->toplevel()->throwError(korvex::kSecurityErrorClass, id);
}

// The caller's security context as the table's record (SecurityError 2000 outside script); null for a
// context the table did not make.
SecurityContext* callerContext(korvex::ScriptObject* self) {
  return dynamic_cast<SecurityContext*>(toplevelOf(self)->currentSecurityContextOrThrow());
}

// The resident pages of the process (the second figure of /proc/self/statm), 0 when it cannot be read.
double residentPages() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  return read == 2 ? double(resident) : 0;
}

// allowDomain and allowInsecureDomain: the application sandbox may not, no argument is ArgumentError 2001,
// each argument is taken as its string form (allowDomain refuses one holding a NUL), then the security
// layer adds the grants for the caller's context.
void allowDomains(korvex::ScriptObject* self, korvex::Atom* domains, uint32_t count,
                  SecurityCall::Type type) {
  SecurityContext* context = callerContext(self);
  if (context && context->getSandboxType() == SecurityAccess::kApplication)
    throwSecurityError(self, kApplicationSandboxOnly);
  if (count == 0) toplevelOf(self)->checkArgumentCount(0, 1);
  korvex::AvmCore* core = self->core();
  SecurityCall call;
  call.type = type;
  call.arguments.reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    korvex::String* text = core->atomToString(domains[i]);
    korvex::StringUtf8Buffer utf8(text);
    const std::string value(utf8.c_str(), size_t(utf8.length()));
    if (type == SecurityCall::kAllowDomain && value.find('\0') != std::string::npos)
      throwSecurityError(self, kAllowDomainStringsOnly);
    call.arguments.push_back(value);
  }
  if (context) applySecurityCallFor(context, call);
}

// The primary player: not a worker's.
bool onPrimaryPlayer(korvex::ScriptObject* self) {
  CorePlayer* player = playerCoreOf(self)->player();
  return player && player->isRootPlayer();
}

// Whether the running code may script the root movie's content (the stage's owner).
bool callerMayAccessStage(korvex::ScriptObject* self) {
  PlayerAvmCore* core = playerCoreOf(self);
  PlayerCodeContext* running = currentCodeContext(core);
  QZgc::GCObject* caller = running ? running->securityContext() : nullptr;
  ScriptPlayer* root = core->player() ? core->player()->rootMovie() : nullptr;
  QZgc::GCObject* owner = root ? core->scriptHooks()->securityContextOf(root) : nullptr;
  return caller && owner && core->scriptHooks()->mayAccess(caller, owner);
}

// Whether the URL is an "https:" one (the case aside, after leading blanks).
bool isHttpsUrl(const char* url) {
  while (*url && std::isspace(static_cast<unsigned char>(*url))) url++;
  return strncasecmp(url, "https:", 6) == 0;
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::SecurityCall;
using coreplayer::SecurityContext;

double System_static_get_totalMemoryNumber(coreplayer::SystemClass* self) {
  return double(self->core()->gc()->heap()->pageCounts().numAlloc) * coreplayer::kPageBytes;
}

double System_static_get_freeMemory(coreplayer::SystemClass* self) {
  const QZgc::GCHeap::PageCounts counts = self->core()->gc()->heap()->pageCounts();
  const uint64_t total = counts.heapSizePages(), used = counts.numAlloc;
  return double(total > used ? total - used : 0) * coreplayer::kPageBytes;
}

double System_static_get_privateMemory(coreplayer::SystemClass*) {
  return coreplayer::residentPages() * coreplayer::kPageBytes;
}

// Only the maker's own content is told the processor time; no such domain is built in.
double System_static_get_processCPUUsage(coreplayer::SystemClass*) {
  return 0;
}

bool System_static_get_useCodePage(coreplayer::SystemClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  return player && player->useCodePage;
}

void System_static_set_useCodePage(coreplayer::SystemClass* self, bool value) {
  if (coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player()) player->useCodePage = value;
}

korvex::String* System_static_get_vmVersion(coreplayer::SystemClass* self) {
  return self->core()->newStringLatin1("2.1 sec brindle");
}

void System_static_pause(coreplayer::SystemClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  if (player && self->core()->debugger()) player->pause();
}

void System_static_resume(coreplayer::SystemClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  if (player && self->core()->debugger()) player->resume();
}

// Without VEXIL_ENABLE_EXIT, SecurityError 2018. With it, the process ends with the code after the player's
// orderly part of a shutdown: shared objects written, timers stopped, the player's streams and connections
// closed (no loader thread is inside a transfer when the process goes), and playing stopped.
void System_static_exit(coreplayer::SystemClass* self, uint32_t code) {
  if (!std::getenv("VEXIL_ENABLE_EXIT")) coreplayer::throwSecurityError(self, coreplayer::kExitUnavailable);
  if (coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player()) {
    player->flushSharedObjects();
    if (player->intervals) player->intervals->removeAll();
    player->globals->removeAsyncRequests(player);
    if (player->network) player->network->closeNetConnections();
    player->stopPlaying();
  }
  std::fflush(nullptr);
  _exit(int(code));
}

void System_static_pauseForGCIfCollectionImminent(coreplayer::SystemClass* self, double imminence) {
  self->core()->gc()->collectIfImminent(std::isnan(imminence) ? coreplayer::kDefaultImminence : imminence);
}

// Made on the first read and kept by the toplevel; a worker has none.
coreplayer::IMEObject* System_static_get_ime(coreplayer::SystemClass* self) {
  if (!coreplayer::onPrimaryPlayer(self)) return nullptr;
  coreplayer::PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  if (!toplevel->imeObject) {
    korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_IME);
    if (!cls) return nullptr;
    toplevel->imeObject = korvex::createInstanceOf<coreplayer::IMEObject>(cls);
  }
  return static_cast<coreplayer::IMEObject*>(toplevel->imeObject.get());
}

// The platform keeps no clipboard text: after its checks the call has nothing to hand the text to.
void System_static_setClipboard(coreplayer::SystemClass* self, korvex::String* text) {
  if (!coreplayer::onPrimaryPlayer(self)) return;
  if (!text) coreplayer::toplevelOf(self)->throwNullArgumentError("text");
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  SecurityContext* context = coreplayer::callerContext(self);
  const std::shared_ptr<coreplayer::UrlSecurityContext> view =
      context ? coreplayer::SecurityContextUrlView::create(player->gc, context) : nullptr;
  if (!player->isUserActionAllowed(view.get()))
    coreplayer::toplevelOf(self)->throwIllegalOperationError(coreplayer::kUserActionRequired);
}

// Asks the collector for a full collection at its next opportunity: application and trusted content, or
// any while a debugger is attached.
void System_static_gc(coreplayer::SystemClass* self) {
  if (!self->core()->debugger()) {
    SecurityContext* context = coreplayer::callerContext(self);
    const int32_t sandbox = context ? context->getSandboxType() : -1;
    if (sandbox != coreplayer::SecurityAccess::kApplication &&
        sandbox != coreplayer::SecurityAccess::kLocalTrusted)
      return;
  }
  self->core()->gc()->policy().setCollectionRequested(true);
}

// The node's tree lets go of its links at once (the nodes stay valid objects).
void System_static_disposeXML(coreplayer::SystemClass*, korvex::XMLObject* node) {
  if (node && node->node()) node->node()->dispose();
}

void System_static_output(coreplayer::SystemClass*, korvex::String*) {}
void System_static_error(coreplayer::SystemClass*, korvex::String*) {}
korvex::String* System_static_input(coreplayer::SystemClass*) {
  return nullptr;
}

namespace {
bool poisonStrings = false;
}  // namespace

void System_static_set_poisonStrings(coreplayer::SystemClass*, bool value) {
  poisonStrings = value;
}

void Security_static_allowDomain(coreplayer::SecurityClass* self, korvex::Atom* domains,
                                 uint32_t domainsCount) {
  coreplayer::allowDomains(self, domains, domainsCount, SecurityCall::kAllowDomain);
}

void Security_static_allowInsecureDomain(coreplayer::SecurityClass* self, korvex::Atom* domains,
                                         uint32_t domainsCount) {
  coreplayer::allowDomains(self, domains, domainsCount, SecurityCall::kAllowInsecureDomain);
}

void Security_static_loadPolicyFile(coreplayer::SecurityClass* self, korvex::String* url) {
  coreplayer::PlayerToplevel::checkNull(self, url, "url");
  SecurityContext* context = coreplayer::callerContext(self);
  if (!context) return;
  korvex::StringUtf8Buffer utf8(url);
  SecurityCall call;
  call.type = SecurityCall::kLoadPolicyFile;
  call.arguments.emplace_back(utf8.c_str(), size_t(utf8.length()));
  coreplayer::applySecurityCallFor(context, call);
}

// The hosting page's scheme and host, when the page is known and it and the caller agree on HTTPS.
korvex::String* Security_static_get_pageDomain(coreplayer::SecurityClass* self) {
  coreplayer::SecurityContext* context = coreplayer::callerContext(self);
  std::shared_ptr<coreplayer::UrlSecurityContext> page;
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  if (!context || !player || player->pageSecurityContext(0, &page) != 0 || !page) return nullptr;
  const std::string pageUrl = page->url();
  if (coreplayer::isHttpsUrl(pageUrl.c_str()) != coreplayer::isHttpsUrl(context->getUrlText()))
    return nullptr;
  coreplayer::UrlResolution parsed, domain;
  parsed.set(pageUrl.c_str(), nullptr, false);
  if (!parsed.extractPageDomain(&domain)) return nullptr;
  return self->core()->newStringUTF8Cstr(domain.url.c_str());
}

bool Security_static_get_disableAVM1Loading(coreplayer::SecurityClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  return player && player->isLegacyLoadingDisabled();
}

void Security_static_set_disableAVM1Loading(coreplayer::SecurityClass* self, bool value) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  coreplayer::ScriptPlayer* root = player ? player->rootMovie() : nullptr;
  if (!root || !root->actionScript3 || !coreplayer::callerMayAccessStage(self))
    coreplayer::throwSecurityError(self, coreplayer::kLegacyLoadingSwitchRefused);
  player->disableLegacyLoading = value;
}

bool Security_static_get_exactSettings(coreplayer::SecurityClass* self) {
  SecurityContext* context = coreplayer::callerContext(self);
  return context && context->getExactSettings();
}

void Security_static_set_exactSettings(coreplayer::SecurityClass* self, bool value) {
  SecurityContext* context = coreplayer::callerContext(self);
  if (!context) return;
  if (context->isExactSettingsLocked())
    coreplayer::throwSecurityError(self, coreplayer::kExactSettingsLocked);
  context->setExactSettings(value);
}

void Security_static_showSettings(coreplayer::SecurityClass*, korvex::String*) {}

// The caller's exact domain's script object, made through the class on first use.
coreplayer::SecurityDomainObject* SecurityDomain_static_get_currentDomain(
    coreplayer::SecurityDomainClass* self) {
  SecurityContext* context = coreplayer::callerContext(self);
  coreplayer::SecurityDomain* domain = context ? context->getSecurityDomain(2) : nullptr;
  if (!domain) return nullptr;
  if (QZgc::GCObject* existing = domain->scriptDomain())
    return static_cast<coreplayer::SecurityDomainObject*>(existing);
  domain->scriptDomainCreationAllowed = 1;
  korvex::Atom argv[1] = {self->toAtom()};
  const korvex::Atom made = self->construct(0, argv);
  domain->scriptDomainCreationAllowed = 0;
  return reinterpret_cast<coreplayer::SecurityDomainObject*>(korvex::atomPointer(made));
}

korvex::String* SecurityDomain_get_domainID(coreplayer::SecurityDomainObject*) {
  return nullptr;
}

void SecurityDomain_private_ctor_impl(coreplayer::SecurityDomainObject*) {}

// fscommand: a request for the host, "FSCommand:" followed by the command, with the arguments as its target,
// queued like every URL request; the queue hands it to the player's host (CorePlayer::handleFSCommand).
// Only the host's own display commands go without the page's script access.
void FSCommand_static__fscommand(coreplayer::FSCommandClass* self, korvex::String* command,
                                 korvex::String* args) {
  using namespace coreplayer;
  auto* top = static_cast<PlayerToplevel*>(self->toplevel());
  if (!command) top->throwNullArgumentError("command");
  SecurityContext* context = callerContext(self);
  CorePlayer* player = playerCoreOf(self)->player();
  if (!player) return;
  const std::string name = korvex::StringUtf8Buffer(command).c_str();
  static const char* const kHostCommands[] = {"allowscale", "exec", "quit", "fullscreen", "trapAllKeys"};
  bool hostCommand = false;
  for (const char* c : kHostCommands) hostCommand = hostCommand || name == c;
  // Code of a context the security table did not make has no page to script.
  const std::shared_ptr<UrlSecurityContext> view =
      context ? SecurityContextUrlView::create(player->gc, context) : nullptr;
  if (!hostCommand && !(view && player->allowPageAccess(view.get(), 0))) {
    std::shared_ptr<UrlSecurityContext> page;
    const std::string pageUrl =
        player->pageSecurityContext(0, &page) == 0 && page ? page->url() : std::string("<unknown>");
    korvex::AvmCore* core = self->core();
    top->throwError(korvex::kSecurityErrorClass, kFSCommandRefused,
                    core->newStringUTF8Cstr(context ? context->getUrlText() : ""),
                    core->newStringUTF8Cstr(pageUrl.c_str()),
                    core->newStringUTF8Cstr(player->scriptAccessName()));
  }
  auto record = std::make_unique<URLRequest>();
  record->url = "FSCommand:" + name;
  if (args) record->target = std::string(korvex::StringUtf8Buffer(args).c_str());
  record->requestContext = view;
  record->callerContext = view;
  record->privileged = view && player->isUserActionAllowed(view.get());
  // A refused record is the queue's to drop: the call returns all the same.
  if (player->network) player->network->queueUrlRequest(record.release());
}

}  // namespace scripts_platform::natives
