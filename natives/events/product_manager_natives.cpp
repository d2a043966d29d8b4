// ProductManager's natives: companion products are neither installed nor launched nor downloaded by this
// player, so every operation answers no; only the class's permission answers yes, since the player never
// switches product management off.
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

// The shared flag and the name have no use where no product is ever installed.
void ProductManager_private_ctor(coreplayer::ProductManagerObject*, korvex::String*, bool) {}

bool ProductManager_get_running(coreplayer::ProductManagerObject*) {
  return false;
}

bool ProductManager_get_installed(coreplayer::ProductManagerObject*) {
  return false;
}

korvex::String* ProductManager_get_installedVersion(coreplayer::ProductManagerObject*) {
  return nullptr;
}

bool ProductManager_launch(coreplayer::ProductManagerObject*, korvex::String*) {
  return false;
}

bool ProductManager_private_doDownload(coreplayer::ProductManagerObject*, korvex::String*, korvex::String*) {
  return false;
}

bool ProductManager_doSelfUpgrade(coreplayer::ProductManagerObject*, korvex::String*) {
  return false;
}

bool ProductManager_static_get_isAllowed(coreplayer::ProductManagerClass*) {
  return true;
}

}  // namespace scripts_platform::natives
