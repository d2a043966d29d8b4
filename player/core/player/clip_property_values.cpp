// The built-in clip properties as first-engine values: the getter of all 22 ("_x" ... "_ymouse") and the
// setter's value step, which converts the script value by the property's kind and hands numbers on to the
// node arithmetic (clip_number_properties.cpp). Texts, movies and player-wide settings are read here;
// what a number does to a node is not.
#include <cmath>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/legacy/clip_properties.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/url_access.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int32_t kButtonWindowKind = 98;
// Legacy object kinds whose frame properties read undefined.
constexpr uint8_t kTextFieldObject = 2;
constexpr uint8_t kButtonObject = 3;

PlayerDisplayList* windowOf(SObject* node) {
  return node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr;
}

// The clip's timeline: the node's own, else the object's movie.
ScriptThread* clipTimeline(ScriptObject* clip, SObject* node) {
  if (node && node->timeline()) return node->timeline();
  return clip->clipTimeline();
}

// The page domain of an http or https URL (its scheme, host and port, and "/"); empty for other URLs.
std::string pageDomain(const std::string& url) {
  UrlResolution page;
  if (!UrlResolution(url.c_str(), nullptr, false).extractPageDomain(&page)) return std::string();
  return page.url.c_str();
}

}  // namespace

bool CorePlayer::usesFloatMatrices() const {
  if (runningActionVersion() >= 8) return true;
  return rootMovie_ && rootMovie_->getSwfVersion() >= 8;
}

bool CorePlayer::getClipProperty(ScriptObject* clip, int32_t index, ScriptAtom* out) {
  *out = kUndefinedValue;
  if (!clip || index < 0 || index >= kBuiltinPropertyCount) return false;
  SObject* node = clip->getDisplayObject();
  ScriptThread* c = clipTimeline(clip, node);
  if (!node && c) node = c->displayNode;
  ScriptPlayer* movie = c ? static_cast<ScriptPlayer*>(c->rootMovie) : nullptr;
  if (!c || !movie || !node) return false;
  LegacyBridge& bridge = *legacyBridge_;
  const auto version = static_cast<int32_t>(movie->getSwfVersion());
  auto text = [&](const char* s) { return bridge.cstringToNameAtom(s ? s : "", version); };
  switch (index) {
    case kPropCurrentFrame:
      *out = numberAtom(gc, c->currentFrame + 1.0);
      break;
    case kPropTotalFrames:
      *out = numberAtom(gc, c->frameCount);
      break;
    case kPropVisible:
      *out = boolAtom(getClipNumberProperty(node, kPropVisible) != 0);
      break;
    case kPropTarget:
      *out = text(getTargetPath(c, '/', 0).c_str());
      break;
    case kPropFramesLoaded: {
      int32_t frames = c->frameCount;
      if (c == movie) frames = std::min(movie->lastLoadedFrame + 1, frames);
      *out = numberAtom(gc, frames);
      break;
    }
    case kPropName:
      *out = atomTag(node->name()) == kKindName ? node->name() : constantName(kNameEmpty);
      break;
    case kPropDropTarget:
      *out = text(node->dropTargetPath());
      break;
    case kPropUrl: {
      // A movie that hides its URL shows only its page domain to the root's context, unless that may
      // access it.
      QZgc::GCObject* own = movieSecurityContext(movie);
      QZgc::GCObject* root = movieSecurityContext(rootMovie_);
      const bool hidden = hidesUrl(movie) && root != own && accessResult(root, own) != 1;
      *out = text(hidden ? pageDomain(movie->url).c_str() : movie->url.c_str());
      break;
    }
    case kPropHighQuality:
      *out = numberAtom(gc, highQuality());
      break;
    case kPropFocusRect: {
      PlayerDisplayList* window = windowOf(node);
      if (version <= 5) {
        *out = numberAtom(gc, window && window->showFocusRect ? 1 : 0);
      } else if (node->kind() == kButtonWindowKind) {
        *out = boolAtom(window && window->showFocusRect);
      } else {
        const int setting = node->focusRect();
        *out = setting < 0 ? kNullValue : boolAtom(setting != 0);
      }
      break;
    }
    case kPropSoundBufTime:
      *out = numberAtom(gc, soundBufferTime);
      break;
    case kPropQuality:
      if (const char* name = qualityName()) *out = text(name);
      break;
    default:
      *out = numberAtom(gc, getClipNumberProperty(node, index));
      break;
  }
  if ((clip->kind == kTextFieldObject || clip->kind == kButtonObject) &&
      (index == kPropCurrentFrame || index == kPropTotalFrames || index == kPropFramesLoaded ||
       index == kPropDropTarget)) {
    *out = kUndefinedValue;
  }
  return true;
}

void CorePlayer::setClipProperty(ScriptObject* clip, int32_t index, ScriptAtom value) {
  if (!clip || clip->isDestroyed() || index < 0 || index >= kBuiltinPropertyCount) return;
  LegacyBridge& bridge = *legacyBridge_;
  if (atomObject(value)) {
    switch (propertyPreConversion(index)) {
      case PropertyPreConversion::kNone:
        break;
      case PropertyPreConversion::kName:
        bridge.objectToNameAtom(&value);
        break;
      case PropertyPreConversion::kString:
        value = bridge.toStringAtom(value);
        break;
      case PropertyPreConversion::kNumber:
        value = numberAtom(gc, bridge.toNumber(value, false));
        break;
    }
    // Converting ran script code (valueOf, toString), which may have removed the clip.
    if (clip->isDestroyed()) return;
  }
  // A clip of a context its domain trusts is not the root's to change.
  QZgc::GCObject* context = clip->getSecurityContext();
  if (context && isTrustedByDomain(context) && context != movieSecurityContext(rootMovie_)) return;
  SObject* node = clip->getDisplayObject();
  switch (index) {
    case kPropTarget:
    case kPropDropTarget:
    case kPropUrl:
      return;
    case kPropName: {
      // A null value names nothing: the clip keeps its name.
      if (!node || atomKind(value) == kKindNull) return;
      const ScriptAtom name = bridge.coerceToNameAtom(value);
      if (!atomString(name)) return;
      node->setName(name);
      // The paths recorded under the old name no longer lead to this clip.
      forgetVariablePaths(clip);
      return;
    }
    case kPropFocusRect: {
      ScriptThread* c = clipTimeline(clip, node);
      ScriptPlayer* movie = c ? static_cast<ScriptPlayer*>(c->rootMovie) : nullptr;
      if (node && movie && movie->getSwfVersion() >= 6 && node->kind() != kButtonWindowKind) {
        const uint32_t kind = atomKind(value);
        node->setFocusRect(kind == kKindUndefined || kind == kKindNull ? -1 : bridge.atomToBoolean(value));
        if (PlayerDisplayList* window = windowOf(node)) window->refreshFocusRect();
        return;
      }
      break;
    }
    case kPropQuality: {
      char* name = bridge.coerceToCString(value);
      setQualityByName(name);
      QZgc::systemFree(name);
      return;
    }
    default:
      break;
  }
  const double number = bridge.coerceToNumber(value, true);
  if (std::isnan(number)) return;
  setClipNumberProperty(node, index, number);
}

void CorePlayer::setClipNumberProperty(SObject* node, int32_t index, double value) {
  if (std::isnan(value) || !node) return;
  setClipNumberPropertyByIndex(node, index, value);
}

}  // namespace coreplayer
