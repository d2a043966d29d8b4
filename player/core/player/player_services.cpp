// The core player's small services that belong to no other part of it: the platform version variable, the
// render mode read from the application descriptor, the foreign-domain storage permission, the set-up of
// telemetry and of the debugger agent, the security-context setters and the component factory.
#include <cctype>
#include <cstdio>

#include "diag/telemetry.h"
#include "platform/host/log.h"
#include "player/core/player/core_player.h"
#include "player/core/player/settings_manager.h"
#include "tarro_version.h"

namespace coreplayer {

std::string CorePlayer::platformVersionText() {
  // The build's version in comma form, always four numbers.
  int parts[4] = {0, 0, 0, 0};
  std::sscanf(TARRO_VERSION, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
  char text[64];
  std::snprintf(text, sizeof text, "IOS %d,%d,%d,%d", parts[0], parts[1], parts[2], parts[3]);
  return text;
}

void CorePlayer::setPlatformVersion(ScriptPlayer* root) {
  if (legacy_) legacy_->setVersionVariable(root, platformVersionText().c_str());
}

uint32_t CorePlayer::renderMode() {
  if (renderModeKnown) return renderModeValue;
  if (!isRootPlayer()) {
    renderModeValue = rootPlayer->renderMode();
    renderModeKnown = rootPlayer->renderModeKnown;
    return renderModeValue;
  }
  return readRenderMode();
}

uint32_t CorePlayer::readRenderMode() {
  const ApplicationDescriptor* descriptor = applicationDescriptor();
  // Without a descriptor the mode stays unknown, so that a later call tries again.
  if (!descriptor) return renderModeValue;
  if (std::optional<std::string> text = descriptor->initialWindowElement("renderMode")) {
    static const char* const kModes[] = {"auto", "cpu", "gpu", "direct"};
    for (uint32_t i = 0; i < 4; i++) {
      if (*text == kModes[i]) renderModeValue = i;
    }
    if (renderModeValue == kRenderDirect) {
      bool wanted = false;
      if (std::optional<std::string> ds = descriptor->initialWindowElement("depthAndStencil")) {
        // Only the first four characters count, without case: "TRUEx" asks for it.
        static const char kTrue[] = "true";
        wanted = ds->size() >= 4;
        for (size_t i = 0; wanted && i < 4; i++) {
          wanted = std::tolower(static_cast<unsigned char>((*ds)[i])) == kTrue[i];
        }
        descriptorDepthAndStencil = wanted;
      }
      depthAndStencilResult = requestDepthAndStencil(wanted);
      depthAndStencilKnown = true;
    }
  }
  renderModeKnown = true;
  return renderModeValue;
}

bool CorePlayer::depthAndStencilAllowed(bool enable) {
  renderMode();
  return !descriptorDepthAndStencil || *descriptorDepthAndStencil == enable;
}

void CorePlayer::notifyGPUOutOfMemory() {
  if (gpuOutOfMemoryNotified) return;
  gpuOutOfMemoryNotified = true;
  host::logf(1, "GL: out of memory; the player closes");
  requestClose();
}

std::optional<std::string> CorePlayer::applicationName() {
  if (!isRootPlayer()) return std::nullopt;
  const ApplicationDescriptor* descriptor = applicationDescriptor();
  if (!descriptor) return std::nullopt;
  return descriptor->applicationElement("name");
}

void CorePlayer::setRenderMode(uint32_t mode) {
  if (mode == renderModeValue) return;
  renderModeValue = mode;
  for (DisplayListPart* list : displayLists) {
    if (list->hasView() && list->viewRenderMode() != mode) list->setViewRenderMode(mode);
  }
}

bool CorePlayer::allowForeignStorage() {
  if (currentSecurityContext && security_ && security_->hasStoragePrivilege(currentSecurityContext))
    return true;
  switch (globals->host().admin().thirdPartyStorage) {
    case 1:
      return true;
    case 2:
      return askStoragePermission(currentSecurityContext);
    default:
      if (settings && settings->allowThirdPartyLSOAccess()) return true;
      return askStoragePermission(currentSecurityContext);
  }
}

void CorePlayer::setupTelemetry() {
  PlayerParts& parts = globals->parts();
  if (!fileManager_) return;
  diag::TelemetrySettings s = parts.telemetrySettings(this, *fileManager_);
  if (s.host.length() == 0) return;
  telemetryTransport_ = parts.telemetryTransport(this, s);
  if (!telemetryTransport_) return;
  telemetry_ = parts.telemetry(this, telemetryTransport_.get());
  if (!telemetry_) {
    telemetryTransport_.reset();
    return;
  }
  telemetry_->setActive(true);
  playerTelemetry_ = parts.playerTelemetry(this, telemetry_.get(), s);
  telemetryTransport_->attachPlayerMetrics(playerTelemetry_.get());
}

void CorePlayer::setupDebuggerAgent() {
  if (!debuggerAgent) {
    if (isRootPlayer()) {
      debuggerAgent = globals->parts().debuggerAgent(this);
    } else if ((debuggerAgent = rootPlayer->debuggerAgent)) {
      debuggerAgent->addRef();
    }
  }
  if (debugger) debugger->setup(this, debuggerAgent);
}

void CorePlayer::setCurrentSecurityContext(QZgc::GCObject* context) {
  if (context == currentSecurityContext) return;
  currentSecurityContext = context;
  if (readAccessor) readAccessor->setSecurityContext(0, context);
  if (writeAccessor) writeAccessor->setSecurityContext(0, context);
}

void CorePlayer::setSecondSecurityContext(QZgc::GCObject* context) {
  if (context == secondSecurityContext) return;
  secondSecurityContext = context;
  if (readAccessor) readAccessor->setSecurityContext(1, context);
  if (writeAccessor) writeAccessor->setSecurityContext(1, context);
}

void CorePlayer::setComponentFactory(std::unique_ptr<ComponentFactory> factory) {
  // The drag manager came from the old factory.
  dragManager_.reset();
  componentFactory = std::move(factory);
}

DragManager* CorePlayer::dragManager() {
  if (!dragManager_ && componentFactory && !shuttingDown && !quitRequested) {
    dragManager_ = componentFactory->makeDragManager(this);
  }
  return dragManager_.get();
}

}  // namespace coreplayer
