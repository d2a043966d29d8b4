// Crash safety of the store: this binary, started again with posix_spawn as its own child, boots the VM
// once and then forks one writer per round, which flushes two different images of one object in turn until
// the test kills it with SIGKILL at a random moment; after every kill the file must parse and equal one of
// the two images. (The fork keeps the 200 rounds from paying 200 VM boots.)
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/storage/shared_object_world.h"

extern char** environ;

namespace coreplayer::storage::testing {
namespace {

constexpr const char* kChildHome = "TARRO_SO_CRASH_HOME";
constexpr const char* kChildTest = "--gtest_filter=SharedObjectCrashTest.ChildFlushesUntilKilled";

class SharedObjectCrashTest : public SharedObjectWorld {
 protected:
  // The two values, of different sizes so that a torn file could not pass for either image.
  Atom value(int which) { return str(std::string(which ? 60000 : 3000, which ? 'b' : 'a').c_str()); }
  SharedObjectCoreAS3& object(TestOwner& o) { return localObject(o, "crash", "http://example.test/c.swf"); }
};

TEST_F(SharedObjectCrashTest, ChildFlushesUntilKilled) {
  const char* parentHome = std::getenv(kChildHome);
  if (!parentHome) GTEST_SKIP() << "runs only as the child of KilledFlushLeavesOneOfTheImages";
  // Neither this child nor its writers outlive the test that started them.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::filesystem::remove_all(home);
  home = parentHome;
  openSandbox();
  TestOwner& o = owner(3, 0);
  SharedObjectCoreAS3& core = object(o);
  for (;;) {
    pid_t writer = fork();
    if (writer == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (uint64_t i = 0;; ++i) {
        set(data(o), "v", value(int(i & 1)));
        if (!core.flush(false, 0)) _exit(2);
        if (i == 1) {
          // Both images were stored once: the parent may now kill at any moment.
          std::FILE* f = std::fopen((home + "/started-" + std::to_string(getpid())).c_str(), "w");
          if (f) std::fclose(f);
        }
      }
    }
    if (writer < 0) _exit(3);
    int status = 0;
    waitpid(writer, &status, 0);
    if (!WIFSIGNALED(status)) _exit(4);
    std::filesystem::remove(home + "/started-" + std::to_string(writer));
  }
}

TEST_F(SharedObjectCrashTest, KilledFlushLeavesOneOfTheImages) {
  TestOwner& o = owner(3, 0);
  SharedObjectCoreAS3& core = object(o);
  set(data(o), "v", value(0));
  const Bytes first = image(core);
  set(data(o), "v", value(1));
  const Bytes second = image(core);
  const std::string target = core.path;

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kChildHome) + "=" + home);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = kChildTest;
  char* argv[] = {self.data(), filter.data(), nullptr};

  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
  struct Reap {
    pid_t pid;
    ~Reap() {
      int status = 0;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  } reap{child};
  // The pid of the writer that announced itself, or 0.
  auto announced = [&]() -> pid_t {
    for (const auto& entry : std::filesystem::directory_iterator(home)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("started-", 0) == 0) return pid_t(std::stol(name.substr(8)));
    }
    return 0;
  };
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, 4000);
  for (int round = 0; round < 200; ++round) {
    pid_t writer = 0;
    for (int wait = 0; wait < 60000 && !(writer = announced()); ++wait) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the child ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(writer, 0) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    // The child removes the announcement once it has reaped the writer.
    const std::string started = home + "/started-" + std::to_string(writer);
    for (int wait = 0; wait < 60000 && exists(started); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(exists(started));

    const Bytes stored = fileBytes(target);
    ASSERT_TRUE(stored == first || stored == second)
        << "round " << round << ": " << stored.size() << " bytes";
    TestOwner& reader = owner(4, 0);
    cores.push_back(std::make_unique<SharedObjectCoreAS3>(*list, reader));
    cores.back()->name = "crash";
    ASSERT_EQ(parseSharedObjectImage(*cores.back(), stored.data(), int32_t(stored.size())),
              ImageParse::kApplied);
    cores.pop_back();
    owners.pop_back();
  }
}

}  // namespace
}  // namespace coreplayer::storage::testing
