// Fakes of the natives that the menus, shaders and filters call (the real natives are not written yet):
// the construction check of NativeMenu, ContextMenu and ContextMenuItem, the data of a Shader, ShaderData's
// byte-code check, ShaderJob's accessors, and every filter property with the checks and clamps of the
// filter natives. Each property store is logged by name, so a test reads the order of a constructor's
// assignments.
#pragma once

#include <string>
#include <vector>

namespace scripts_platform::fakes {

// Whether the player that constructs a menu object has a parent player (false: the top-level player, where
// the construction check passes); and how many construction checks ran.
void setPlayerHasParent(bool hasParent);
int menuConstructionChecks();

// The properties stored since the last clear, by name, in order ("blurX", "width", ...): the filter
// setters and ShaderJob's setters, each logged once its value is stored (a refused value is not).
const std::vector<std::string>& assignments();
void clearAssignments();

// How many byte arrays ShaderData's _setByteCode accepted.
int shaderByteCodes();

// Forgets every object seen and restores the defaults; call inside the player's entry.
void resetUiFakes();

}  // namespace scripts_platform::fakes
