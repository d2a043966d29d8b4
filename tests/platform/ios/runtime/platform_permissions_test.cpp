// The platform permissions: the statuses every type answers (all granted for content that was never asked),
// the requests that answer at once, and one platform request for the listeners of a type that is not known
// yet, whose answer reaches them on the main loop, once each, in the order they asked.
#include "platform/ios/runtime/platform_permissions.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/device_profile.h"

namespace ios {
namespace {

using P = PlatformPermissions;

// A platform whose statuses the test sets; each capture request is counted and answered from the request
// queue's thread, and `asked` is fulfilled once the answer is posted.
class FakePlatform : public P::Platform {
 public:
  int32_t location = 0, capture = 0, photos = 0;
  int requests = 0, statusQueries = 0;
  bool grant = true;
  std::promise<void> asked;

  int32_t locationStatus() override { return ++statusQueries, location; }
  int32_t captureStatus(bool) override { return ++statusQueries, capture; }
  int32_t photoLibraryStatus() override { return ++statusQueries, photos; }
  bool requestCaptureAccess(bool, std::function<void(bool)> done) override {
    ++requests;
    done(grant);
    asked.set_value();
    return true;
  }
};

struct Recorder : PermissionListener {
  std::vector<std::pair<int32_t, int32_t>>* log;
  std::thread::id* thread;
  explicit Recorder(std::vector<std::pair<int32_t, int32_t>>* l, std::thread::id* t) : log(l), thread(t) {}
  void permissionNotified(int32_t type, int32_t status) override {
    log->push_back({type, status});
    *thread = std::this_thread::get_id();
  }
};

// The status table over the fake platform's answers, and content of API version 20, never asked.
TEST(PlatformPermissions, StatusesFollowThePlatformAndOldContentIsAlwaysGranted) {
  struct Case {
    int32_t type, platformStatus, expected;
  };
  const Case cases[] = {
      {P::kLocation, 0, P::kUnknown},     {P::kLocation, 1, P::kDenied},
      {P::kLocation, 3, P::kGranted},     {P::kLocation, 4, P::kOnlyWhenInUse},
      {P::kLocation, 5, P::kDenied},      {P::kMicrophone, 0, P::kUnknown},
      {P::kMicrophone, 3, P::kGranted},   {P::kMicrophone, 1, P::kDenied},
      {P::kCamera, 2, P::kDenied},        {P::kCameraAgain, 3, P::kGranted},
      {P::kPhotoLibrary, 0, P::kUnknown}, {P::kPhotoLibrary, 3, P::kGranted},
      {P::kFiles, 0, P::kGranted},        {99, 3, P::kUnknown},
  };
  for (const Case& c : cases) {
    auto fake = std::make_unique<FakePlatform>();
    fake->location = fake->capture = fake->photos = c.platformStatus;
    P permissions(nullptr, 21, host::RunLoop::current(), std::move(fake));
    EXPECT_EQ(permissions.authorizationStatus(c.type), c.expected)
        << "type " << c.type << ", platform status " << c.platformStatus;
  }
  auto fake = std::make_unique<FakePlatform>();
  FakePlatform* seen = fake.get();
  P old(nullptr, 20, host::RunLoop::current(), std::move(fake));
  std::vector<std::pair<int32_t, int32_t>> log;
  std::thread::id thread;
  Recorder listener(&log, &thread);
  for (int32_t type : {1, 2, 4, 8, 22, 50, 99}) {
    EXPECT_EQ(old.authorizationStatus(type), P::kGranted) << type;
    old.requestPermission(type, &listener);
  }
  EXPECT_EQ(log.size(), 7u) << "every request answered at once";
  EXPECT_EQ(seen->statusQueries + seen->requests, 0) << "the platform is never asked";
}

// This platform's own answers: no camera, so it is denied at once without a request; files are granted at
// once; the microphone is not determined until the request, which the device profile grants.
TEST(PlatformPermissions, TheCameraIsDeniedAtOnceAndTheMicrophoneAsksTheDevice) {
  host::ui::DeviceProfile::reset();
  P permissions(nullptr, 33, host::RunLoop::current());
  std::vector<std::pair<int32_t, int32_t>> log;
  std::thread::id thread;
  Recorder camera(&log, &thread), files(&log, &thread), microphone(&log, &thread);
  permissions.requestPermission(P::kCamera, &camera);
  permissions.requestPermission(P::kFiles, &files);
  EXPECT_EQ(log,
            (std::vector<std::pair<int32_t, int32_t>>{{P::kCamera, P::kDenied}, {P::kFiles, P::kGranted}}));
  EXPECT_EQ(permissions.authorizationStatus(P::kMicrophone), P::kUnknown);
  permissions.requestPermission(P::kMicrophone, &microphone);
  EXPECT_EQ(log.size(), 2u) << "the answer comes on a later turn of the main loop";
  for (int turn = 0; turn < 10000 && log.size() < 3; turn++) host::RunLoop::current().runFor(1000000);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], (std::pair<int32_t, int32_t>{P::kMicrophone, P::kGranted}));
}

// Two microphone requests before the answer: one platform request, both listeners told on the main loop's
// thread in the order they asked, and a listener removed before the answer is not told.
TEST(PlatformPermissions, RequestsBeforeTheAnswerShareOnePlatformRequest) {
  auto fake = std::make_unique<FakePlatform>();
  FakePlatform* platform = fake.get();
  std::future<void> asked = platform->asked.get_future();
  P permissions(nullptr, 33, host::RunLoop::current(), std::move(fake));
  std::vector<std::pair<int32_t, int32_t>> first, second, removed;
  std::thread::id firstThread, secondThread, removedThread;
  Recorder a(&first, &firstThread), b(&second, &secondThread), gone(&removed, &removedThread);
  std::vector<std::pair<int32_t, int32_t>> order;
  permissions.requestPermission(P::kMicrophone, &a);
  permissions.requestPermission(P::kMicrophone, &gone);
  permissions.requestPermission(P::kMicrophone, &b);
  permissions.removeListener(&gone);
  asked.wait();
  EXPECT_TRUE(first.empty() && second.empty()) << "nothing before the main loop turns";
  host::RunLoop::current().runFor(0);
  EXPECT_EQ(platform->requests, 1);
  EXPECT_EQ(first, (std::vector<std::pair<int32_t, int32_t>>{{P::kMicrophone, P::kGranted}}));
  EXPECT_EQ(second, first);
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(firstThread, std::this_thread::get_id());
  EXPECT_EQ(secondThread, std::this_thread::get_id());
  // Told once: another answer of the type finds nobody waiting.
  permissions.notifyListeners(P::kMicrophone, P::kDenied);
  EXPECT_EQ(first.size(), 1u);
}

}  // namespace
}  // namespace ios
