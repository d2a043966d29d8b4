// The player's side of text fields bound to variables, as property stores and clip renames see it: a store
// into a bound variable puts the variable into the changed-variable table (the frame's refresh pushes it to
// its fields), a clip's property gets the full variable path it is bound by, and a renamed clip's
// properties forget the paths they recorded under the old name.
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/util/c_string.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

bool CorePlayer::markBoundVariableChanged(const char* variable) {
  if (!variable || !changedVariables || !editTextTable.boundFields(variable)) return false;
  char* key = duplicateString(variable);
  if (key && !changedVariables->insertString(key, 1)) QZgc::systemFree(key);
  return true;
}

std::string CorePlayer::clipVariablePath(ScriptObject* clip, const char* name) {
  SObject* node = clip ? clip->getDisplayObject() : nullptr;
  ScriptThread* timeline = node ? node->timeline() : nullptr;
  if (!timeline && clip) timeline = clip->clipTimeline();
  return timelineVariablePath(timeline, name);
}

std::string CorePlayer::timelineVariablePath(ScriptThread* timeline, const char* name) {
  if (!timeline || !name) return std::string();
  std::string path = getTargetPath(timeline, '/', 0);
  if (path.empty()) return path;
  if (path[0] == '/') path.insert(0, "_level0");
  return path + ":" + name;
}

void CorePlayer::refreshChangedVariables() {
  if (!changedVariables) return;
  // A refresh may store into variables again: the keys are taken out first.
  std::vector<std::string> paths;
  changedVariables->forEachEntry(
      [](uintptr_t key, uintptr_t, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(reinterpret_cast<const char*>(key));
        return true;
      },
      &paths);
  changedVariables->removeAll();
  for (const std::string& path : paths) {
    std::vector<BoundTextField*> fields;
    for (BoundTextField* f = editTextTable.boundFields(path.c_str()); f && fields.size() < 4096;
         f = f->nextBound())
      fields.push_back(f);
    for (BoundTextField* f : fields) f->variableChanged();
  }
}

void CorePlayer::forgetVariablePaths(ScriptObject* clip) {
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, clip, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    StringRep16* path = atomString(clip->forgetVariablePath(slot));
    if (!path || !changedVariables) continue;
    char* text = duplicateStringText(path);
    changedVariables->removeString(text);
    QZgc::systemFree(text);
  }
}

}  // namespace coreplayer
