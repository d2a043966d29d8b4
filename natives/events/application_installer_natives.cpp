// The natives of vexil.system::ApplicationInstaller, which installs nothing on this platform: `install`
// does nothing, nothing is ever installed and neither digest exists.
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

void ApplicationInstaller_install(coreplayer::ApplicationInstallerObject*, korvex::String*) {}

bool ApplicationInstaller_get_isInstalled(coreplayer::ApplicationInstallerObject*) {
  return false;
}

korvex::String* ApplicationInstaller_static_stringsDigest(coreplayer::ApplicationInstallerClass*,
                                                          korvex::XMLObject*) {
  return nullptr;
}

korvex::String* ApplicationInstaller_static_iconDigest(coreplayer::ApplicationInstallerClass*,
                                                       korvex::ByteArrayObject*) {
  return nullptr;
}

}  // namespace scripts_platform::natives
