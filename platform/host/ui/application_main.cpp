// The launch order of the platform's application entry, then the caller's run of the main run loop.
#include "platform/host/ui/application_main.h"

#include "platform/host/ui/notification_center.h"

namespace host::ui {

int ApplicationMain(const ApplicationFactory& makeApplication, const DelegateFactory& makeDelegate,
                    const RunFunction& run, const LaunchOptions& options) {
  Application& app = Application::install(makeApplication ? makeApplication() : nullptr);
  if (makeDelegate) app.setDelegate(makeDelegate());
  if (ApplicationDelegate* delegate = app.delegate()) delegate->didFinishLaunchingWithOptions(app, options);
  NotificationCenter::defaultCenter().post(kApplicationDidFinishLaunchingNotification, &app);
  app.becomeActive();
  RunLoop& loop = RunLoop::current();
  if (run) return run(loop);
  loop.run();
  return 0;
}

}  // namespace host::ui
