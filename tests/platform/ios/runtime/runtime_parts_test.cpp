// The launched runtime's player parts: the signed library cache as its AssetCache part, under the sandbox
// home's Library/Caches with the default limit, the network monitor as its NetMonitor part, and the
// security services with their policy log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "net/security/network_monitor.h"
#include "net/security/security_services.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "player/core/net/console_messages.h"
#include "storage/cache/signed_library_asset_cache.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace ios {
namespace {

TEST(RuntimeParts, TheAssetCacheIsTheSignedLibraryCacheAndTheNetMonitorANetworkMonitor) {
  char pattern[] = "/tmp/asset_cache_home_XXXXXX";
  const std::string home = mkdtemp(pattern);
  QZgc::initEntryLock();
  if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
  RuntimeEnvironment environment;
  environment.documentsDirectory = home + "/Documents";
  setRuntimeEnvironment(environment);
  TARRORuntime* runtime = getApplicationRuntime();
  runtime->launch("/apps/Game.app", "/apps/Game.app", false, false, std::nullopt, 0);
  ASSERT_NE(runtime->player(), nullptr);
  auto* part = dynamic_cast<coreplayer::SignedLibraryAssetCache*>(runtime->player()->assetCache.get());
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->name, "AssetCache");
  EXPECT_EQ(part->cache.directory().rfind(home + "/Library/Caches/AssetCache/", 0), 0u);
  EXPECT_EQ(part->cache.computeLimit(), coreplayer::SignedLibraryCache::kDefaultLimit);
  auto* monitor = dynamic_cast<coreplayer::NetworkMonitor*>(runtime->player()->netMonitor.get());
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->player(), runtime->player());
  runShutdownHookOnce();
  setRuntimeEnvironment({});
  EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

// The security services' policy log reaches the shell's output: with "PolicyFileLog" in qz.cfg (read by a
// debug launch) a line of the policy-file manager lands in the log directory's "policyfiles.txt", named by
// the platform's message table.
TEST(RuntimeParts, ThePolicyLogGoesToThePolicyFileLogOfTheLogDirectory) {
  char pattern[] = "/tmp/policy_log_home_XXXXXX";
  const std::string home = mkdtemp(pattern);
  {
    std::ofstream config(home + "/qz.cfg");
    config << "PolicyFileLog=1\n";
  }
  QZgc::initEntryLock();
  if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
  RuntimeEnvironment environment;
  environment.configurationDirectory = home;
  environment.documentsDirectory = home + "/Documents";
  setRuntimeEnvironment(environment);
  TARRORuntime* runtime = getApplicationRuntime();
  runtime->launch("/apps/Game.app", "/apps/Game.app", true, false, std::nullopt, 0);
  ASSERT_NE(runtime->player(), nullptr);
  auto* security = dynamic_cast<coreplayer::TableSecurityServices*>(runtime->player()->securityServices());
  ASSERT_NE(security, nullptr);
  runtime->player()->enter([&] { security->policyFiles().log(0, 60, "http://b.example/crossdomain.xml"); });
  std::ifstream log(home + "/Documents/Logs/policyfiles.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(coreplayer::consoleMessageIdentifierName(60)), std::string::npos) << text;
  runShutdownHookOnce();
  setRuntimeEnvironment({});
  EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

}  // namespace
}  // namespace ios
