// The stand-ins' out-of-line defaults: the platform file manager, the timer registry, the base telemetry
// connection, a timeline's advance in the frame pass, the frame pass's pointer re-check through the player's
// mouse dispatch, and the movie operations of unloading over the movie object's own reset.
#include "player/core/player/player_parts.h"

#include <string.h>

#include <cstring>

#include "diag/telemetry.h"
#include "media/codecs/bitmap_cache.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/cursor_manager.h"
#include "player/core/avm/media_class_support.h"
#include "player/core/avm/platform_capabilities.h"
#include "player/core/file/file_reference_manager.h"
#include "player/core/player/async_messages_worker.h"
#include "player/core/player/clipboard_peer.h"
#include "player/core/player/core_player.h"
#include "player/core/player/interval_timers.h"
#include "player/core/player/legacy_loads.h"
#include "player/core/player/microphone_instances.h"
#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/native_menu_peer.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/stage_services.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

std::unique_ptr<host::CTFileManager> PlayerParts::fileManager(CorePlayer* p) {
  return std::make_unique<host::CTFileManager>();
}

std::unique_ptr<BitmapCache> PlayerParts::bitmapCache(CorePlayer* p) {
  return std::make_unique<BitmapCache>();
}

namespace {
PlayerParts::CameraManagerFactory gCameraManagers = nullptr;
}  // namespace

void PlayerParts::registerCameraManagers(CameraManagerFactory factory) {
  gCameraManagers = factory;
}

std::unique_ptr<CameraManager> PlayerParts::cameras(CorePlayer* p) {
  return gCameraManagers ? gCameraManagers(p) : std::make_unique<CameraManager>();
}

namespace {
PlayerParts::GameInputFactory gGameInputManagers = nullptr;
}  // namespace

void PlayerParts::registerGameInputManagers(GameInputFactory factory) {
  gGameInputManagers = factory;
}

std::unique_ptr<GameInput> PlayerParts::gameInput(CorePlayer* p) {
  return gGameInputManagers ? gGameInputManagers(p) : std::make_unique<GameInput>();
}

std::unique_ptr<MicrophoneInstanceManager> PlayerParts::microphones(CorePlayer* p) {
  return std::make_unique<MicrophoneInstanceManager>(p);
}

std::unique_ptr<ActionsWorker> PlayerParts::actionsWorker(CorePlayer* p) {
  return std::make_unique<DoActionsManager>(p);
}

std::unique_ptr<IntervalManager> PlayerParts::intervals(CorePlayer* p) {
  return std::make_unique<IntervalMgr>(p);
}

diag::TelemetrySettings PlayerParts::telemetrySettings(CorePlayer*, host::CTFileManager& files) {
  diag::TelemetrySettings s;
  diag::readTelemetryConfig(&s, files);
  return s;
}

std::unique_ptr<::Telemetry> PlayerParts::telemetry(CorePlayer* p, diag::TelemetryTransport* transport) {
  return std::make_unique<::Telemetry>();
}

void PlayerParts::advanceTimeline(ScriptThread* t) {
  t->advanceFrame(1);
}

// Clearing stops the movie's loading and empties its content; the object stays usable.
void PlayerParts::clearMovie(ScriptPlayer* movie) {
  movie->reset();
}

// A movie unloaded from its level keeps nothing; the collector takes the object once nothing refers to it.
void PlayerParts::unloadMovie(ScriptPlayer* movie) {
  movie->reset();
}

// The display list changed under a still pointer: roll-over processing at the pointer's last position.
void PlayerParts::notifyLoadedMovies(CorePlayer* p) {
  if (p->loadInits) p->loadInits->run(p);
}

void PlayerParts::recheckPointer(CorePlayer* p, int32_t x, int32_t y) {
  p->dispatchMouseEvent(p->pointerDisplayList, kMouseRecheck, x, y, 0, nullptr);
}

bool DebuggerAgent::passwordMatches(const char* passwordDigest) const {
  // Constant time over the stored digest: the running time does not tell how much of a guess was right.
  size_t length = std::strlen(passwordDigest);
  unsigned char differ = length != password_.size();
  for (size_t i = 0; i < password_.size(); i++)
    differ |= static_cast<unsigned char>(password_[i] ^ (i < length ? passwordDigest[i] : 0));
  return differ == 0;
}

void DebuggerAgent::enable(const char* passwordDigest) {
  enabled_ = true;
  if (passwordMatches(passwordDigest)) return;
  explicit_bzero(password_.data(), password_.size());
  password_.assign(passwordDigest);
}

QZgc::RCObject* ComponentFactory::makeWindow(CorePlayer* player, std::unique_ptr<StageView> view,
                                             int32_t windowParameter) {
  return createNativeWindow(player, std::move(view), windowParameter);
}

std::unique_ptr<StageView> ComponentFactory::makeView(CorePlayer* player, PlayerDisplayList* displayList) {
  return createStageView(player, displayList);
}

std::unique_ptr<ClipboardPeer> ComponentFactory::makeClipboardPeer(korvex::ScriptObject* clipboard,
                                                                   int32_t kind) {
  return createClipboardPeer(clipboard, kind);
}

std::unique_ptr<CameraClassImpl> ComponentFactory::makeCameraPeer(korvex::ClassClosure* owner) {
  return createCameraClassImpl(owner);
}

std::unique_ptr<MicrophoneClassImpl> ComponentFactory::makeMicrophonePeer(korvex::ClassClosure* owner) {
  return createMicrophoneClassImpl(owner);
}

std::unique_ptr<PlatformCapabilities> ComponentFactory::makeCapabilities(korvex::ClassClosure* owner) {
  return createPlatformCapabilities(owner);
}

std::unique_ptr<CursorManager> ComponentFactory::makeCursorManager(korvex::ClassClosure* owner) {
  return createCursorManager(owner);
}

std::unique_ptr<X509CertificateImpl> ComponentFactory::makeCertificatePeer(CorePlayer*) {
  return std::make_unique<X509CertificateImpl>();
}

std::unique_ptr<X500DistinguishedNameImpl> ComponentFactory::makeDistinguishedName(CorePlayer*) {
  return std::make_unique<X500DistinguishedNameImpl>();
}

std::shared_ptr<NativeMenuPeer> ComponentFactory::makeNativeMenu(CorePlayer*) {
  return std::make_shared<NativeMenuPeer>();
}

std::shared_ptr<NativeMenuItemPeer> ComponentFactory::makeNativeMenuItem(
    CorePlayer*, std::unique_ptr<NativeMenuItemBinding> binding, uint8_t flags) {
  return std::make_shared<NativeMenuItemPeer>(std::move(binding), flags);
}

std::unique_ptr<FileReferenceManager> ComponentFactory::makeFileReferenceManager(CorePlayer* player,
                                                                                 FileDialogs* dialogs,
                                                                                 FileWorkerHost* workers) {
  return std::make_unique<FileReferenceManager>(player, dialogs, workers);
}

ComponentFactory& ComponentFactory::generic() {
  static ComponentFactory factory;
  return factory;
}

PlatformStageServices* ComponentFactory::makeStageServices(DisplayListPart* window,
                                                           korvex::Toplevel* toplevel) {
  return toplevel ? QZgc::newRC<PlatformStageServices>(toplevel->core()->gc(), window, toplevel) : nullptr;
}

PlatformStageServices* ComponentFactory::makeOrientationServices(CorePlayer* player) {
  return player ? QZgc::newRC<PlatformStageServices>(player->gc, player) : nullptr;
}

[[gnu::weak]] std::unique_ptr<ClipboardPeer> createClipboardPeer(korvex::ScriptObject*, int32_t) {
  return nullptr;
}

[[gnu::weak]] std::unique_ptr<CameraClassImpl> createCameraClassImpl(korvex::ClassClosure*) {
  return nullptr;
}

[[gnu::weak]] std::unique_ptr<MicrophoneClassImpl> createMicrophoneClassImpl(korvex::ClassClosure*) {
  return nullptr;
}

[[gnu::weak]] std::unique_ptr<PlatformCapabilities> createPlatformCapabilities(korvex::ClassClosure*) {
  return nullptr;
}

[[gnu::weak]] std::unique_ptr<CursorManager> createCursorManager(korvex::ClassClosure*) {
  return nullptr;
}

[[gnu::weak]] QZgc::RCObject* createNativeWindow(CorePlayer*, std::unique_ptr<StageView>, int32_t) {
  return nullptr;
}

[[gnu::weak]] std::unique_ptr<StageView> createStageView(CorePlayer*, PlayerDisplayList*) {
  return nullptr;
}

DebuggerAgent::~DebuggerAgent() {
  explicit_bzero(password_.data(), password_.size());
}

}  // namespace coreplayer
