#include "platform/ios/runtime/application_object.h"

#include "platform/host/files/file_manager.h"
#include "player/core/player/core_player.h"

namespace ios {

const std::string& ApplicationObject::localStorePath(coreplayer::CorePlayer* player) {
  if (!localStorePath_.empty()) return localStorePath_;
  std::string root;
  host::CTFileManager* files = player ? player->fileManager() : nullptr;
  if (!files || !files->getApplicationSupportDirectory(&root)) return localStorePath_;
  std::string name = applicationID;
  if (!publisherID.empty()) name += "." + publisherID;
  localStorePath_ = root + "/" + name + "/Local Store";
  return localStorePath_;
}

}  // namespace ios
