// The application object's fields while the script class behind it (the NativeApplication singleton) does
// not work yet: a plain record of what the root content start stores there (the identity, the descriptor
// object, the version, the application directory) and the one event it relays, the end of the root
// movie's load, which raises the platform player's invoke hook. The class, when it works, takes these fields
// over; until then the events it would dispatch are written to the shell trace.
#pragma once

#include <functional>
#include <string>

namespace coreplayer {
class CorePlayer;
}
namespace korvex {
class ScriptObject;
}

namespace ios {

struct ApplicationObject {
  std::string applicationID;
  std::string publisherID;
  std::string runtimeVersion;  // four dot-separated numbers
  int runtimePatchLevel = 0;   // the fourth of them
  bool storeFlag = false;
  // The packaged descriptor as a script XML object (kept alive by the runtime's root), or null.
  korvex::ScriptObject* applicationDescriptor = nullptr;
  std::string version;
  std::string applicationDirectory;
  bool autoExit = true;

  // <application storage root>/<app id>[.<publisher id>]/Local Store, the storage root being the player's
  // file system's application support directory; computed once it can be, empty until then.
  const std::string& localStorePath(coreplayer::CorePlayer* player);

  // The platform player's invoke hook (the invoke dispatch of the root content start).
  std::function<void()> invokeHook;

  // The root movie's load has ended: once per application, the invoke hook runs.
  void rootContentLoaded() {
    if (rootLoaded_) return;
    rootLoaded_ = true;
    if (invokeHook) invokeHook();
  }
  bool rootLoaded() const { return rootLoaded_; }

 private:
  bool rootLoaded_ = false;
  std::string localStorePath_;
};

}  // namespace ios
