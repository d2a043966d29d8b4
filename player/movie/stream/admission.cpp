#include "player/movie/stream/admission.h"

#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr uint32_t kUseNetwork = 1u << 0;
constexpr uint32_t kActionScript3 = 1u << 3;
constexpr uint32_t kReloadRule = 1u << 24;
constexpr int32_t kLastOrdinaryLevel = 0x7EFFFFFC;
constexpr int32_t kReservedLevel = 15999;

// Content kinds that get their security context elsewhere (images and sounds).
bool mediaKind(int32_t kind) {
  switch (kind) {
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
    case 256:
      return true;
    default:
      return false;
  }
}

bool firstTagIsFileAttributes(ScriptPlayer* m) {
  // Admission runs before the frame header is read: the first tag is found from the rectangle's size.
  const uint8_t* bytes = m->bufferData();
  if (!bytes || m->bytesLoaded < 9) return false;
  int32_t bits = bytes[8] >> 3;
  int64_t at = 8 + (5 + 4 * bits + 7) / 8 + 4;
  if (at + 2 > m->bytesLoaded) return false;
  uint32_t header = bytes[at] | bytes[at + 1] << 8;
  if ((header >> 6) != 69) return false;
  uint32_t length = header & 0x3F;
  if (length == 0x3F) {
    if (at + 6 > m->bytesLoaded) return false;
    length = bytes[at + 2] | bytes[at + 3] << 8 | bytes[at + 4] << 16 | uint32_t{bytes[at + 5]} << 24;
  }
  return length >= 4;
}

// Closes the loader and reports `error` with the two URLs; without a loader the request's error hook runs.
void refuse(ScriptPlayer* m, AdmissionHost& host, const AdmissionFacts& f, int32_t error,
            AdmissionResult* result) {
  std::string requesting = f.requester ? f.requester->url : std::string();
  host.reportSecurityError(error, requesting, m->url);
  if (f.hasLoader) {
    host.closeLoader(m);
    host.detachMovie(m);
    host.loaderError(m, error, requesting, m->url);
    host.clearRootLoaderLink(m);
  } else {
    host.requestErrorHook(m, error);
    result->stop = true;
  }
  result->proceed = false;
}

}  // namespace

bool blocksActionScript3(const AdmissionFacts& f) {
  if (f.levelOutsideReserved) return true;
  if (f.mainMovie) return false;
  if (f.treeRootLoadedByLoader && f.hasLoader) return !f.hasApplicationDomain;
  return f.level != 0 || (!f.requestFlag08 && !f.loadedAsChild && !f.hasLoader);
}

AdmissionResult admitMovie(ScriptPlayer* m, AdmissionHost& host) {
  AdmissionResult result;
  AdmissionFacts f = host.facts(m);
  uint32_t flags = m->fileAttributes;
  bool treeAs3 = f.treeRootActionScript3;
  if (firstTagIsFileAttributes(m)) {
    // 1. The script-VM flag of the tree.
    if (flags & kActionScript3) {
      if (!blocksActionScript3(f)) {
        host.setTreeActionScript3(m);
        treeAs3 = true;
      }
      if (m->swfVersion <= 8 && m->contentKind == kContentMovie && m->player) m->player->abortPlayer(1);
    } else if (!f.topLevelPlayer && m->player) {
      m->player->abortPlayer(1);
    }
    // 2. A reload the platform cannot do.
    if ((flags & kReloadRule) && f.hasLoader && f.loaderRepeatedLoad) {
      host.dispatchIOError(m, kErrorReloadUnsupported);
      host.closeLoader(m);
      result.stop = true;
      result.proceed = false;
      return result;
    }
  }
  // 3. Legacy content where the player or the loader's domain forbids it.
  if (!treeAs3) {
    bool trustedLoader = f.hasLoader && f.loaderContext && host.isApplicationOrTrusted(f.loaderContext);
    bool refused = (f.legacyLoadingPolicy == 0 && f.disableLegacyLoading) ||
                   (f.legacyLoadingPolicy != 0 && trustedLoader && f.disableLegacyLoading) ||
                   (f.legacyLoadingPolicy == 1 && !trustedLoader);
    if (refused && f.hasLoader) {
      host.closeLoader(m);
      host.detachMovie(m);
      host.clearRootLoaderLink(m);
      if (f.loaderInSyncLoad)
        host.throwSecurityError(m, kErrorLegacyLoadingDisabled);
      else
        host.loaderError(m, kErrorLegacyLoadingDisabled, m->url, std::string());
    }
  }
  // 4. The security context.
  if (!mediaKind(m->contentKind) && f.level <= kLastOrdinaryLevel && f.level != kReservedLevel) {
    int32_t localChoice = f.localFile && (flags & kUseNetwork) ? 2 : 1;
    SecurityContext* context = nullptr;
    bool ended = false;
    if (f.securityDomainMode != 2) {
      if (f.treeRootLoadedByLoader)
        context = f.treeContext;
      else
        context = host.findOrCreateContext(m, localChoice, !(flags & kActionScript3));
    }
    if (f.securityDomainMode == 1 && f.hasLoader && context && f.loaderContext &&
        !host.sameDomain(context, f.loaderContext, 2))
      context = host.contextForLoaderDomain(f.loaderContext, m);
    if (f.securityDomainMode == 0 && f.hasLoader) {
      if (!f.loaderContext) {
        ended = true;
      } else if (context && !host.sameDomain(context, f.loaderContext, 0)) {
        host.storeContext(m, context);
        host.enterMovieDomain(m);
      }
    }
    if (f.securityDomainMode == 2 && f.hasLoader && f.loaderContext) {
      SecurityContext* base =
          host.contextVersion(f.loaderContext) >= 12 ? host.creatorContext(f.loaderContext) : f.loaderContext;
      context = host.createDynamicContext(base, m);
    }
    if (!ended && context) {
      if (f.requester && f.requesterContext) {
        int32_t error = host.accessError(f.requesterContext, context);
        if (error) {
          refuse(m, host, f, error, &result);
          return result;
        }
      }
      if (f.requester && f.requesterContext && f.localFile && f.localSandboxSwitch &&
          !host.exemptFromLocalRule(f.requesterContext)) {
        int32_t mine = host.sandboxType(context);
        int32_t theirs = host.sandboxType(f.requesterContext);
        auto local = [](int32_t t) { return t == kSandboxLocalWithFile || t == kSandboxLocalWithNetwork; };
        if (mine != theirs && local(mine) && local(theirs)) {
          refuse(m, host, f, kErrorLocalSandboxMix, &result);
          return result;
        }
      }
      host.storeContext(m, context);
      host.bindContext(m, context);
    }
  }
  // 5. The LoaderInfo meets its content.
  if (f.hasLoader) host.bindLoaderInfo(m);
  return result;
}

}  // namespace coreplayer
