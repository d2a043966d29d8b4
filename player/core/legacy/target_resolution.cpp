// Target paths: slash paths (/a/b, ../c), dot paths (_root.a.b, _parent.c), level names, "_global" and the
// variable forms path:variable and path.variable resolved to the object they name, segment by segment from
// a start object. A segment holds at most 127 characters; a longer run is cut and its rest read as the next
// segment, so no input grows a buffer. Resolution reads the display list and never changes it (script
// objects of clips are made on first use by the host).
#include <cstring>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/level_names.h"
#include "player/core/legacy/number_texts.h"
#include "player/core/util/c_string.h"
#include "player/core/util/number_text.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

bool isScriptableKind(int32_t kind) {
  return kind == 2 || kind == 6 || kind == 9 || kind == 97;
}

bool sameText(const char* a, const char* b, bool caseSensitive) {
  return equalsWithCase(a, b, caseSensitive ? 1 : 0);
}

}  // namespace

SObject* LegacyBridge::climbToRoot(SObject* node, SObject* top) {
  const bool honourLocks = !host_.ignoresLockRoot();
  for (int32_t guard = 0; node && guard < 1 << 20; guard++) {
    if (honourLocks && host_.locksRoot(node)) {
      SObject* up = host_.parentNode(node);
      if (host_.movieVersion(host_.nodeMovie(node)) >= 7 ||
          (up && host_.movieVersion(host_.nodeMovie(up)) >= 7))
        break;
    }
    SObject* parent = host_.parentNode(node);
    if (!parent || parent == top) break;
    node = parent;
  }
  return node;
}

SObject* LegacyBridge::childNamed(SObject* node, const char* name, bool caseSensitive) {
  for (SObject* c = host_.firstChild(node); c; c = host_.nextSibling(c)) {
    if (!isScriptableKind(host_.characterKind(c))) continue;
    StringRep16* s = atomString(host_.instanceName(c));
    if (!s) continue;
    char* text = duplicateStringText(s);
    const bool match = sameText(text, name, caseSensitive);
    QZgc::systemFree(text);
    if (match) return c;
  }
  return nullptr;
}

ScriptObject* LegacyBridge::resolveTarget(ScriptObject* start, const char* path, uint32_t flags,
                                          QZgc::GCObject* context) {
  if (!start || !path) return nullptr;
  if (!context) context = host_.currentSecurityContext();
  if (!context) context = start->securityContext();
  SObject* contextRoot = host_.contextRootNode(context);

  const bool clipStart = start->clipTimeline() != nullptr;
  SObject* node = clipStart ? start->getDisplayObject() : nullptr;
  SObject* top = contextRoot ? host_.parentNode(contextRoot) : host_.windowRoot(node);
  if (clipStart && !node) node = top;
  ScriptObject* object = clipStart ? nullptr : start;
  bool atStart = clipStart;

  const bool version4 = host_.hasActionContext() && host_.actionContextIsVersion4();
  const bool global = !host_.hasActionContext() || host_.actionContextVersion() >= 6;
  const bool caseSensitive = host_.isCaseSensitive();
  bool dotSeparation = !version4;

  if (!*path) return nullptr;
  const char* p = path;
  if (!object && *p == '/') {
    node = climbToRoot(node, top);
    dotSeparation = false;
    atStart = false;
    p++;
  }

  char segment[kMaxPathSegment + 1];
  while (*p) {
    // Read one segment.
    size_t n = 0;
    if (*p == ':' && !(flags & kTargetColonIsChar) && p[1] != '/') p++;
    while (*p && n < kMaxPathSegment) {
      const char c = *p;
      if (c == '/') {
        p++;
        dotSeparation = false;
        break;
      }
      if (c == ':' && !(flags & kTargetColonIsChar) && p[1] != '/') break;
      if (c == '.' && dotSeparation) {
        if (p[1] != '.') {
          p++;
          break;
        }
        // Two dots are characters of the segment, and dots no longer separate.
        dotSeparation = false;
      }
      segment[n++] = c;
      p++;
    }
    segment[n] = 0;

    // Apply it.
    if (object) {
      if (flags & kTargetNoObjects) return nullptr;
    } else if (atStart && parseLevelName(segment, true, caseSensitive) >= 0) {
      const int32_t level = parseLevelName(segment, true, caseSensitive);
      if (level > kMaxUntrustedLevel && !host_.isTrustedRootContext()) return nullptr;
      if (host_.isShutOffFromLayers()) return nullptr;
      node = host_.layerNode(level);
      if (!node) return nullptr;
      atStart = false;
      continue;
    } else if (!version4 && sameText(segment, "_root", caseSensitive)) {
      node = contextRoot ? contextRoot : climbToRoot(node, top);
      atStart = false;
      continue;
    } else if (std::strcmp(segment, "..") == 0 ||
               (!version4 && sameText(segment, "_parent", caseSensitive))) {
      if (node == contextRoot) return nullptr;
      SObject* parent = host_.parentNode(node);
      if (!parent || !host_.nodeObject(parent)) return nullptr;
      node = parent;
      atStart = false;
      continue;
    } else if (global && sameText(segment, "_global", caseSensitive)) {
      object = host_.globalObject();
      if (!object) return nullptr;
      atStart = false;
      continue;
    } else if (SObject* child = childNamed(node, segment, caseSensitive)) {
      node = child;
      atStart = false;
      continue;
    } else {
      object = host_.nodeObject(node);
      if (!object) return nullptr;
    }
    atStart = false;

    // The segment names a property of the current object.
    ScriptAtom value = kUndefinedValue;
    if (!readProperty(object, internUtf8(segment), &value, 0, nullptr)) return nullptr;
    ScriptObject* found = coerceToScriptObject(value);
    if (!found) return nullptr;
    if (found->clipTimeline() && found != host_.globalObject()) {
      node = found->getDisplayObject();
      object = nullptr;
      if (!node) return nullptr;
    } else {
      object = found;
    }
  }

  if (object) return canAccessScriptObject(object, 0) ? object : nullptr;
  ScriptObject* clip = host_.nodeObject(node);
  return clip && canAccessScriptObject(clip, 0) ? clip : nullptr;
}

ScriptThread* LegacyBridge::findTargetFromNode(SObject* start, const char* path, QZgc::GCObject* context) {
  if (!path || !*path) return nullptr;
  if (!start) {
    start = host_.contextRootNode(host_.currentSecurityContext());
    if (!start) start = host_.movieNode(host_.rootMovie());
  }
  ScriptThread* movie = host_.nodeMovie(start);
  if (!movie) return nullptr;
  host_.holdMovie(movie);
  ScriptThread* result = nullptr;
  if (ScriptObject* from = host_.movieObject(movie)) {
    const bool version4 = host_.hasActionContext() && host_.actionContextIsVersion4();
    ScriptObject* found = resolveTarget(from, path, version4 ? uint32_t{kTargetColonIsChar} : 0u, context);
    if (found && found->clipTimeline() && host_.movieAlive(movie)) result = found->clipTimeline();
  }
  host_.releaseMovie(movie);
  return result;
}

ScriptThread* LegacyBridge::findTarget(ScriptThread* start, const char* path, int32_t accessKind,
                                       QZgc::GCObject* context) {
  ScriptThread* found = findTargetFromNode(start ? host_.movieNode(start) : nullptr, path, context);
  if (!found) return nullptr;
  ScriptObject* object = host_.movieObject(found);
  return object && canAccessScriptObject(object, accessKind) ? found : nullptr;
}

const char* LegacyBridge::findVariableSeparator(const char* text) {
  if (!(host_.hasActionContext() && host_.actionContextIsVersion4())) return findLastOfTwo('.', ':', text);
  // Under the version-4 flag dots belong to names, except before the two text-field properties.
  const char* dot = findLastChar(text, '.');
  const bool caseSensitive = host_.isCaseSensitive();
  if (dot && (sameText(dot, ".scroll", caseSensitive) || sameText(dot, ".maxscroll", caseSensitive)))
    return dot;
  return findLastChar(text, ':');
}

const char16_t* LegacyBridge::findVariableSeparator16(const char16_t* text) {
  if (!(host_.hasActionContext() && host_.actionContextIsVersion4()))
    return findLastOfTwo16(u'.', u':', text);
  const char16_t* dot = findLastOfTwo16(u'.', u'.', text);
  const bool caseSensitive = host_.isCaseSensitive();
  if (dot) {
    for (const char* suffix : {".scroll", ".maxscroll"}) {
      const char16_t* rest = caseSensitive ? matchPrefix16(dot, suffix) : matchPrefixNoCase16(dot, suffix);
      if (rest && !*rest) return dot;
    }
  }
  return findLastOfTwo16(u':', u':', text);
}

ScriptThread* LegacyBridge::splitFrameTarget(const char* text, ScriptThread* start, VexilString* rest) {
  const char* separator = findVariableSeparator(text);
  if (!separator) {
    rest->appendCString(text);
    return start;
  }
  ScriptThread* movie = start;
  if (separator != text) {
    char* path = duplicateBytes(text, static_cast<size_t>(separator - text));
    movie = findTarget(start, path, 1, nullptr);
    QZgc::systemFree(path);
  }
  rest->appendCString(separator + 1);
  return movie;
}

ScriptThread* LegacyBridge::resolveFrameTarget(const char* text, ScriptThread* start, int32_t* frame) {
  if (!text) return nullptr;
  if (!start) start = host_.rootMovie();
  double number = 0;
  VexilString part;
  ScriptThread* movie = start;
  if (textToNumber(text, &number, false)) {
    part.appendCString(text);
  } else {
    movie = splitFrameTarget(text, start, &part);
  }
  if (!movie || !host_.movieAlive(movie)) return nullptr;
  ScriptObject* object = host_.movieObject(movie);
  if (!object || !canAccessScriptObject(object, 1)) return nullptr;
  int32_t n = 0;
  int32_t index = parseIntegerRadix(part.c_str(), &n, 10, true)
                      ? static_cast<int32_t>(static_cast<uint32_t>(n) - 1u)
                      : host_.frameOfLabel(movie, part.c_str());
  if (index < 0) return nullptr;
  *frame = index;
  return movie;
}

}  // namespace coreplayer
