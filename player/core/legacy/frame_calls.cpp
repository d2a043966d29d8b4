// The calls around callFunction that start scripts from outside a script: legacy events broadcast to the
// listener objects of every security context, the construction of a new display node's object, and the
// actions of one frame of a clip read from its tag stream (a bounded walk over tag headers).
#include <cstring>

#include "player/core/legacy/legacy_bridge.h"
#include "player/movie/swf/swf_bit_parser.h"

namespace coreplayer {

namespace {

constexpr int32_t kMaxGlobals = 64;
constexpr int32_t kTagShowFrame = 1;
constexpr int32_t kTagDoAction = 12;

enum NodeKind : int32_t {
  kNodeButton = 2,
  kNodeSprite = 6,
  kNodeEditText = 9,
  kNodeVideo = 10,
  kNodeSprite2 = 97
};

}  // namespace

bool LegacyBridge::broadcastLegacyEvent(const char* objectName, const char* methodName,
                                        const ScriptAtom* args, int32_t count, uint32_t flags,
                                        bool sameContextOnly, void* window) {
  if (callDepth == 0) legacyEventTime = host_.currentTimeMs();
  if (sameContextOnly) {
    void* current = host_.currentContextWindow();
    if (current && current != window) return false;
  }
  ScriptObject* globals[kMaxGlobals];
  const int32_t n = host_.globalObjects(globals, kMaxGlobals);
  const bool dotted = std::strchr(objectName, '.') != nullptr;
  bool answered = false;
  for (int32_t i = 0; i < n; i++) {
    ScriptObject* global = globals[i];
    if (!global) continue;
    host_.enterContextScope(global);
    ScriptAtom value = kUndefinedValue;
    if (dotted) {
      // Each component must be an object to go on.
      ScriptObject* o = global;
      const char* p = objectName;
      while (o && *p) {
        const char* dot = std::strchr(p, '.');
        const size_t len = dot ? static_cast<size_t>(dot - p) : std::strlen(p);
        std::string component(p, len);
        value = kUndefinedValue;
        readProperty(o, internUtf8(component.c_str()), &value, 0, nullptr);
        o = dot ? atomObject(value) : nullptr;
        p = dot ? dot + 1 : p + len;
      }
    } else if (PropertyEntry* e = global->findOwn(internUtf8(objectName), host_.isCaseSensitive())) {
      value = e->plainValue();
    }
    if (ScriptObject* listeners = atomObject(value))
      answered |= broadcastMessage(listeners, internUtf8(methodName), args, count, (flags & 1) != 0);
    host_.leaveContextScope(global);
  }
  return answered;
}

void LegacyBridge::constructNodeObject(ScriptObject* clip) {
  SObject* node = clip ? clip->getDisplayObject() : nullptr;
  if (!node) return;
  const int32_t kind = host_.characterKind(node);
  const uint32_t nameKind = atomKind(host_.instanceName(node));
  const bool namedByString = nameKind == kKindString || nameKind == kKindName;
  ScriptObject* cls = nullptr;
  auto globalClass = [&](const char* className) -> ScriptObject* {
    ScriptObject* global = host_.globalObject();
    ScriptAtom value = kUndefinedValue;
    if (!global || !namedByString || !readProperty(global, internUtf8(className), &value, 0, nullptr))
      return nullptr;
    return atomObject(value);
  };
  switch (kind) {
    case kNodeButton:
      cls = globalClass("Button");
      break;
    case kNodeEditText:
      cls = globalClass("TextField");
      break;
    case kNodeVideo:
      cls = globalClass("Video");
      break;
    case kNodeSprite:
    case kNodeSprite2:
      cls = registeredClass(host_.symbolName(node));
      if (!cls) attachClass(clip, names_[kBnMovieClip], true);
      break;
    default:
      break;
  }
  const bool constructed = cls && cls->isFunction();
  if (constructed) {
    const size_t depth = actionStack_.depth();
    if (callFunction(clip, clip, kUndefinedValue, 0, true, cls, kCallConstructNode)) {
      host_.runEnteredBody();
      finishActionBatch();
    }
    actionStack_.truncate(depth);
  }
  if (clip->isDestroyed()) return;
  if ((kind == kNodeSprite || kind == kNodeSprite2)) host_.queuePendingFrameWork(clip);
  if (!constructed) host_.prepareClipConstruction(clip, true);
}

bool LegacyBridge::callFrame(ScriptObject* clip, int32_t frame) {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (!clip || frame < 0 || !host_.clipTagStream(clip, &data, &length)) return false;
  SwfBitParser parser;
  parser.attach(data, 0, length);
  int32_t current = 0;
  bool queued = false;
  while (true) {
    int32_t tagLength = 0;
    const int32_t code = parser.readTagHeader(length, &tagLength);
    if (code == -2) {
      host_.requestQuit();
      return false;
    }
    // The end of the stream (or a tag cut short) before the frame: the clip has fewer frames.
    if (code <= 0) break;
    const int32_t body = parser.position;
    if (current == frame && code == kTagDoAction) {
      host_.queueFrameActions(clip, data + body, tagLength);
      queued = true;
    }
    if (code == kTagShowFrame) {
      if (current == frame) break;
      current++;
    }
    parser.position = body + tagLength;
  }
  if (current < frame) return false;
  host_.runQueuedActions();
  return queued;
}

}  // namespace coreplayer
