// The process entry of an application: makes the shared application (from `makeApplication`, or a plain
// Application) and its delegate (from `makeDelegate`), sends the launch in the platform's order —
// `didFinishLaunchingWithOptions`, the "UIApplicationDidFinishLaunchingNotification", then becoming active
// (`applicationDidBecomeActive` and its notification) — and then runs the main thread's run loop through
// `run`, which the program gives (the headless or the window driver's loop), answering its exit code. An
// empty `run` runs `RunLoop::current()` until it is stopped and answers 0. The application stays the shared
// one after the return, as it lives for the whole process on the platform; a later call replaces it.
#pragma once

#include <functional>
#include <memory>

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/application.h"

namespace host::ui {

using ApplicationFactory = std::function<std::unique_ptr<Application>()>;
using DelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>()>;
using RunFunction = std::function<int(RunLoop&)>;

int ApplicationMain(const ApplicationFactory& makeApplication, const DelegateFactory& makeDelegate,
                    const RunFunction& run, const LaunchOptions& options = {});

}  // namespace host::ui
