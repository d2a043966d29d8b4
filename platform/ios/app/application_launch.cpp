#include "platform/ios/app/application_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/gamecenter/service.h"
#include "platform/host/log.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/user_defaults.h"
#include "platform/host/ui/process_info.h"
#include "platform/host/ui/screen.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/sandbox_home.h"
#include "platform/ios/app/standalone_view.h"
#include "platform/ios/runtime/application_runtime.h"

namespace ios {

int runApplication(const ApplicationLaunch& launch) {
  struct stat st {};
  if (::stat(launch.bundlePath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    host::logf(1, "tarro: no application bundle at %s\n", launch.bundlePath.c_str());
    return 2;
  }
  host::PlistStatus infoStatus = host::PlistStatus::kOk;
  host::Bundle::setMain(host::Bundle::load(launch.bundlePath, &infoStatus));
  if (infoStatus != host::PlistStatus::kOk && infoStatus != host::PlistStatus::kNotFound)
    host::logf(1, "tarro: %s/Info.plist: %s; the defaults are used\n", launch.bundlePath.c_str(),
               host::plistStatusText(infoStatus));
  const host::Bundle& bundle = host::Bundle::main();
  const std::string bundleId = host::CTAppDescriptor::activeDescriptor().appID();
  const std::string data = launch.dataDirectory.empty() ? defaultDataDirectory() : launch.dataDirectory;
  SandboxHome home;
  if (!createSandboxHome(data, bundleId, bundle.path(), &home)) return 2;
  if (::chdir(home.home.c_str()) != 0) {
    host::logf(1, "tarro: cannot enter the sandbox home %s\n", home.home.c_str());
    return 2;
  }
  host::UserDefaults::standard().bindFile(home.preferencesFile);
  // The game-center service the host setting chooses (the unavailable one by default), completing on the
  // run loop; the local fake keeps its scores in the sandbox's documents.
  host::gamecenter::selectServiceFromSetting(home.documents);

  std::vector<std::string> arguments{bundle.path() + "/" + bundle.executableName()};
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  host::ui::ProcessInfo::setArguments(std::move(arguments));

  RuntimeEnvironment environment;
  environment.bundlePath = bundle.path();
  environment.configurationDirectory = bundle.path();
  environment.documentsDirectory = home.documents;
  setRuntimeEnvironment(std::move(environment));

  const int code = host::ui::ApplicationMain(
      [] { return std::make_unique<CTApplication>(); },
      [] {
        auto delegate = std::make_unique<CTAppController>();
        delegate->connectOutlets(std::make_shared<host::ui::Window>(host::ui::Screen::mainScreen().bounds()),
                                 std::make_shared<CTStandaloneViewController>());
        return delegate;
      },
      launch.run, launch.options);
  runShutdownHookOnce();
  return code;
}

}  // namespace ios
