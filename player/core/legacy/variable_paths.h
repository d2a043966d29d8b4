// Full variable paths: the one canonical text for a variable reference of the legacy engine, the level
// name, the clip names from the level down and the variable name after a colon (_level0/menu/score:count).
// Bound text fields and the variables scripts write are matched by this text (see EditTextTable in
// util/hash_table.h). What the paths need of the player, its movies and their display nodes is seen
// through VariablePathHost, which the core player implements; movies and nodes are only passed through.
#pragma once

#include <cstdint>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

class ScriptThread;
class SObject;

class VariablePathHost {
 public:
  virtual ~VariablePathHost() = default;

  // The running code: whether there is a current action context, its version, and whether it carries
  // the version-4 flag (dots belong to names, "_root" and "_parent" are plain names).
  virtual bool hasActionContext() const = 0;
  virtual int32_t actionContextVersion() const = 0;
  virtual bool actionContextIsVersion4() const = 0;
  // The current movie's case rule for names.
  virtual bool isCaseSensitive() const = 0;

  // A movie's root display node (null when it has none) and its own level number.
  virtual SObject* rootNode(ScriptThread* movie) const = 0;
  virtual int32_t levelNumber(ScriptThread* movie) const = 0;
  // Display nodes: the parent, whether the node's character is a level root, its depth, its instance name.
  virtual SObject* parent(SObject* node) const = 0;
  virtual bool isLevelRoot(SObject* node) const = 0;
  virtual int32_t depth(SObject* node) const = 0;
  virtual const char* name(SObject* node) const = 0;

  // Splits reference at its variable separator and resolves the path part from start: the movie found
  // (start itself without a path part; null when the path names nothing) and, in *variable, the rest.
  virtual ScriptThread* splitFrameTarget(const char* reference, ScriptThread* start,
                                         VexilString* variable) = 0;
  // The movie's target path with '/' as the separator ("/" for a level's root movie).
  virtual VexilString targetPath(ScriptThread* movie) = 0;
};

// New C strings (QZgc::systemAlloc); the receiver frees them.
char* fullVariablePath(VariablePathHost& host, ScriptThread* movie, const char* reference);
char* normalizeVariablePath(VariablePathHost& host, ScriptThread* movie, const char* reference);

}  // namespace coreplayer
