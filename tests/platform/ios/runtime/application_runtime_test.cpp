#include "platform/ios/runtime/application_runtime.h"

#include <gtest/gtest.h>

namespace {

int gDeleted = 0;

class CountedDeleteable : public runtime::Deleteable {
 public:
  ~CountedDeleteable() override { gDeleted++; }
};

}  // namespace

TEST(ApplicationRuntime, OneRuntimeUntilTheExitHookAndTheHandlerRegisteredOnce) {
  ios::TARRORuntime* first = ios::getApplicationRuntime();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ios::getApplicationRuntime(), first);
  EXPECT_EQ(ios::liveApplicationRuntime(), first);
  EXPECT_EQ(ios::exitHandlerRegistrations(), 1);

  gDeleted = 0;
  new CountedDeleteable();
  new CountedDeleteable();
  ios::runShutdownHookOnce();
  EXPECT_EQ(ios::liveApplicationRuntime(), nullptr);
  EXPECT_EQ(gDeleted, 2);
  // The hook ran: a second call (the atexit handler's, say) does nothing.
  ios::runShutdownHookOnce();
  EXPECT_EQ(gDeleted, 2);

  // A new runtime re-arms the hook without registering the handler again.
  ios::TARRORuntime* second = ios::getApplicationRuntime();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->maxSWFMajorVersion, 0);  // 44 only once a player is made
  EXPECT_EQ(ios::exitHandlerRegistrations(), 1);
  new CountedDeleteable();
  ios::runShutdownHookOnce();
  EXPECT_EQ(gDeleted, 3);
  EXPECT_EQ(ios::liveApplicationRuntime(), nullptr);
}

TEST(ApplicationRuntime, ExitRequestsReachTheListener) {
  struct Listener : ios::RuntimeExitListener {
    void setExitCode(int c) override { code = c; }
    void setInSystemInitiatedExitSequence(bool on) override { sequence = on ? 1 : 0; }
    int code = -1, sequence = -1;
  } listener;
  ios::TARRORuntime* runtime = ios::getApplicationRuntime();
  runtime->setExitListener(&listener);
  runtime->requestExit(3);
  EXPECT_EQ(listener.code, 3);
  EXPECT_EQ(listener.sequence, 0);
  listener.sequence = -1;
  runtime->cancelExit();
  EXPECT_EQ(listener.code, 3);
  EXPECT_EQ(listener.sequence, 0);
  runtime->setExitListener(nullptr);
  ios::runShutdownHookOnce();
}
