// Normalising a reference walks it segment by segment over a chain of at most 256 entries, which starts as
// the names from the movie's level down to the movie. Each segment is at most 127 characters; a longer run
// is cut and its rest read as the next segment, so neither the chain nor a segment grows with the input.
#include "player/core/legacy/variable_paths.h"

#include <string>
#include <vector>

#include "player/core/legacy/level_names.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

constexpr size_t kMaxEntries = 256;

bool sameName(const std::string& segment, const char* name, bool caseSensitive) {
  return equalsWithCase(segment.c_str(), name, caseSensitive ? 1 : 0);
}

}  // namespace

char* normalizeVariablePath(VariablePathHost& host, ScriptThread* movie, const char* reference) {
  const char* r = reference ? reference : "";
  const bool caseSensitive = host.isCaseSensitive();
  int32_t level = 0;
  std::vector<std::string> entries;  // outermost first
  if (movie) {
    level = host.levelNumber(movie);
    SObject* node = host.rootNode(movie);
    std::vector<std::string> inward;  // innermost first, as the walk meets them
    for (; node && !host.isLevelRoot(node); node = host.parent(node)) {
      if (inward.size() < kMaxEntries) {
        const char* name = host.name(node);
        inward.emplace_back(name ? name : "");
      }
    }
    if (node) level = host.depth(node);
    entries.assign(inward.rbegin(), inward.rend());
  }

  const bool hasContext = host.hasActionContext();
  const bool slashMode = !(hasContext && host.actionContextIsVersion4());
  const bool globalMode = !hasContext || host.actionContextVersion() > 5;

  bool relative = true;
  if (*r == '/') {
    r++;
    relative = false;
    entries.clear();
  }

  bool first = true;
  while (*r) {
    if (*r == ':' && r[1] != '/') {
      r++;  // the ':' that ended the previous segment, or one that starts the reference
      if (!*r) break;
    }
    std::string segment;
    while (*r) {
      char c = *r;
      if (c == '/') {
        r++;
        break;
      }
      if (c == ':' && r[1] != '/') break;
      if (c == '.' && slashMode && relative) {
        if (r[1] != '.') {
          r++;
          break;
        }
        // ".." is read as two characters; a '.' after it separates again.
        if (segment.size() + 2 > kMaxPathSegment) break;
        segment += "..";
        r += 2;
        continue;
      }
      if (segment.size() == kMaxPathSegment) break;  // the rest starts a new segment
      segment += c;
      r++;
    }

    int32_t levelOfSegment = first && relative ? parseLevelName(segment.c_str(), false, caseSensitive) : -1;
    if (levelOfSegment != -1) {
      level = levelOfSegment;
      entries.clear();
    } else if (slashMode && sameName(segment, "_root", caseSensitive)) {
      entries.clear();
    } else if (globalMode && sameName(segment, "_global", caseSensitive)) {
      level = kGlobalPseudoLevel;
      entries.clear();
    } else if (segment == ".." || (slashMode && sameName(segment, "_parent", caseSensitive))) {
      if (!entries.empty()) entries.pop_back();
    } else if (entries.size() < kMaxEntries) {
      entries.push_back(std::move(segment));
    }
    first = false;
  }

  VexilString out;
  formatLevelName(out, level);
  for (size_t i = 0; i < entries.size(); i++) {
    out.appendChar(i + 1 == entries.size() ? ':' : '/');
    out.appendCString(entries[i].c_str());
  }
  return duplicateString(out.c_str());
}

char* fullVariablePath(VariablePathHost& host, ScriptThread* movie, const char* reference) {
  VexilString variable;
  ScriptThread* found = host.splitFrameTarget(reference ? reference : "", movie, &variable);
  if (found && variable.length() > 0) {
    VexilString path = host.targetPath(found);
    VexilString out;
    if (path.c_str()[0] == '/') out.appendCString("_level0");
    out.appendCString(path.c_str());
    out.appendChar(':');
    out.appendCString(variable.c_str());
    return duplicateString(out.c_str());
  }
  return normalizeVariablePath(host, found, reference);
}

}  // namespace coreplayer
