// The sandbox policies' answers that differ by sandbox: permissions of application content, the
// local-connection domains, the shared-object names, the application's URL match and the local-mixing rule
// of loads.
#include "net/security/sandbox_policy.h"

#include <string>

#include "net/security/security_access.h"
#include "tests/net/security/security_world.h"

namespace coreplayer::testing {
namespace {

class SandboxPolicyTest : public SecurityWorld {
 protected:
  void SetUp() override {
    SecurityWorld::SetUp();
    SecuritySettings settings;
    settings.applicationId = "com.example.game";
    settings.publisherId = "PUB";
    settings.connectionDomain = "app#com.example.game.PUB";
    settings.localStoreDirectory = "/home/u/Local Store";
    makeTable(settings);
  }
};

TEST_F(SandboxPolicyTest, ApplicationContentHasBuiltInPermissions) {
  SecurityContext* app = movieContext("app:/game.swf", 14, true);
  const SandboxPolicy* policy = app->getPolicy();
  ASSERT_NE(policy, nullptr);
  const struct {
    const char* name;
    PermissionValue::Kind kind;
    bool boolean;
    int32_t integer;
  } answers[] = {
      {"allow", PermissionValue::kBoolean, true, 0},
      {"always", PermissionValue::kBoolean, true, 0},
      {"defaultalways", PermissionValue::kBoolean, true, 0},
      {"p2pallow", PermissionValue::kBoolean, true, 0},
      {"p2palways", PermissionValue::kBoolean, true, 0},
      {"klimit", PermissionValue::kInteger, false, -2},
      {"defaultklimit", PermissionValue::kInteger, false, -2},
      {"windowlessDisable", PermissionValue::kBoolean, false, 0},
      {"volume", PermissionValue::kNull, false, 0},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.name);
    PermissionValue value;
    value.kind = PermissionValue::kInteger;  // overwritten
    ASSERT_TRUE(policy->getPermission(app, a.name, &value));
    EXPECT_EQ(value.kind, a.kind);
    if (a.kind == PermissionValue::kBoolean) {
      EXPECT_EQ(value.boolean, a.boolean);
    }
    if (a.kind == PermissionValue::kInteger) {
      EXPECT_EQ(value.integer, a.integer);
    }
  }
  EXPECT_TRUE(policy->setPermission(app, "allow", PermissionValue{}, false));
  // While the player blocks, the stored settings decide.
  table->settings().blockingState[1] = 1;
  PermissionValue value;
  EXPECT_FALSE(policy->getPermission(app, "allow", &value));
}

TEST_F(SandboxPolicyTest, RemoteAndLocalContentGetNoAnswers) {
  SecurityContext* remote = movieContext("http://a.example/x.swf", 14, true);
  EXPECT_EQ(remote->getPolicy(), nullptr);
  SecurityContext* local = movieContext("file:///var/x.swf", 14, true);
  PermissionValue value;
  EXPECT_FALSE(local->getPolicy()->getPermission(local, "allow", &value));
  EXPECT_FALSE(local->getPolicy()->localConnectionDomain(local).has_value());
  // The application policy asked about a context of another sandbox has no answer either.
  const SandboxPolicy* application = SandboxPolicy::forSandboxType(5);
  EXPECT_FALSE(application->getPermission(remote, "allow", &value));
  EXPECT_FALSE(application->sharedObjectFolderName(remote).has_value());
}

TEST_F(SandboxPolicyTest, ApplicationNamesComeFromTheDescriptor) {
  SecurityContext* app = movieContext("app:/game.swf", 14, true);
  const SandboxPolicy* policy = app->getPolicy();
  EXPECT_EQ(policy->localConnectionDomain(app).value_or("null"), "app#com.example.game.PUB");
  EXPECT_EQ(policy->localStoreDirectory(app).value_or("null"), "/home/u/Local Store");
  EXPECT_EQ(policy->sharedObjectFolderName(app).value_or("null"), "#SharedObjects");
  // What the script natives read of a context's sandbox.
  EXPECT_EQ(SecurityAccess().getSandboxType(app), SecurityAccess::kApplication);
  EXPECT_EQ(policy->sharedObjectAppPrefix(app).value_or("null"), "#appid/");
  table->settings().sharedObjectPrefixWithAppId = true;
  EXPECT_EQ(policy->sharedObjectAppPrefix(app).value_or("null"), "#appid/com.example.game");
  EXPECT_TRUE(app->getSecurityDomain(2)->matchesUrl(url("app:/other.swf"), true));
  EXPECT_FALSE(app->getSecurityDomain(2)->matchesUrl(url("http://a/other.swf"), true));
}

TEST_F(SandboxPolicyTest, RuntimeLocalConnectionDomain) {
  const struct {
    const char* app;
    const char* publisher;
    const char* domain;
  } cases[] = {{"com.example.game", "PUB", "runtime#com.example.game.PUB"},
               {"com.example.game", "", "runtime#com.example.game"},
               {"", "PUB", "runtime#.PUB"},
               {"", "", "runtime##runtime"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    table->settings().applicationId = c.app;
    table->settings().publisherId = c.publisher;
    SecurityContext* any = movieContext("http://a.example/x.swf", 14, true);
    EXPECT_EQ(SandboxPolicy::forSandboxType(4)->localConnectionDomain(any).value_or("null"), c.domain);
  }
}

TEST_F(SandboxPolicyTest, LocalSandboxesMayNotLoadEachOther) {
  SecurityContext* withFile = movieContext("file:///var/a.swf", 14, true, 1);
  SecurityContext* withNetwork = movieContext("file:///var/b.swf", 14, true, 2);
  SecurityContext* app = movieContext("app:/game.swf", 14, true);
  SecurityContext* remote = movieContext("http://a.example/x.swf", 14, true);
  const SandboxPolicy* local = SandboxPolicy::forSandboxType(1);
  EXPECT_EQ(local->checkLoadedBy(withFile, withNetwork), 2140);
  EXPECT_EQ(local->checkLoadedBy(withNetwork, withFile), 2140);
  EXPECT_EQ(local->checkLoadedBy(withFile, withFile), 0);
  const SandboxPolicy* application = SandboxPolicy::forSandboxType(5);
  EXPECT_EQ(application->checkLoadedBy(app, app), 0);
  EXPECT_EQ(application->checkLoadedBy(remote, app), 2140);
  EXPECT_EQ(application->grantsAsTarget(remote->getSecurityDomain(0), app->getSecurityDomain(0)), 5);
  EXPECT_EQ(application->grantsAsTarget(app->getSecurityDomain(0), app->getSecurityDomain(0)), 1);
}

}  // namespace
}  // namespace coreplayer::testing
