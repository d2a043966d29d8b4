// The network context: its access checks (submitted at the next poll, answered once, cancelled by
// listener) and the hand-over of fetched results to the policy-file manager, at most one a poll; and the
// header step of the platform component.
#include "net/loader/net_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/loader/platform_request.h"
#include "net/security/policy_file_manager.h"
#include "net/security/security_check_request.h"
#include "tests/net/loader/loader_world.h"

namespace coreplayer::testing {
namespace {

class Listener : public NetAccessListener {
 public:
  explicit Listener(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void accessAnswered(bool allowed) override { log_->push_back(name_ + (allowed ? " yes" : " no")); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class Holder : public NetSecurityHolder {
 public:
  SecurityContext* securityContext() const override { return context; }
  SecurityContext* context = nullptr;
};

class LoadsHost : public PolicyFileManager::Host {
 public:
  int32_t elapsedMs() override { return 0; }
  bool startPolicyLoad(const std::string& url) override {
    loads.push_back(url);
    return true;
  }
  std::vector<std::string> loads;
};

class NetContextTest : public LoaderWorld {
 protected:
  void SetUp() override {
    LoaderWorld::SetUp();
    holder.context = movieContext("http://a.example/main.swf", 10, true);
    net = std::make_unique<NetContext>(&services, manager.get(), [this] { return closing; });
    net->setSecurityHolder(&holder);
  }
  void TearDown() override {
    net.reset();
    manager.reset();
    LoaderWorld::TearDown();
  }
  std::shared_ptr<Listener> listener(const char* name) { return std::make_shared<Listener>(&answers, name); }
  static std::string policy(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<cross-domain-policy>\n" + body + "</cross-domain-policy>\n";
  }

  PlayerServiceList services;
  LoadsHost policyHost;
  std::unique_ptr<PolicyFileManager> manager = std::make_unique<PolicyFileManager>(&policyHost);
  Holder holder;
  bool closing = false;
  std::unique_ptr<NetContext> net;
  std::vector<std::string> answers;
};

TEST_F(NetContextTest, ChecksAreSubmittedAtTheNextPollLastFirstAndAnsweredOnce) {
  net->requestAccess("http://b.example/one.xml", listener("one"));
  net->requestAccess("http://b.example/two.xml", listener("two"));
  EXPECT_TRUE(host.held.empty()) << "nothing is submitted before the poll";
  EXPECT_TRUE(services.pollServices()) << "the context is a service of the list it was given";
  ASSERT_EQ(host.held.size(), 2u);
  EXPECT_EQ(host.held[0]->targetUrlText(), "http://b.example/two.xml");
  EXPECT_EQ(host.held[1]->targetUrlText(), "http://b.example/one.xml");
  EXPECT_EQ(host.held[0]->kind(), SecurityCheckRequest::kData);
  EXPECT_TRUE(host.held[0]->dataAsked);
  EXPECT_EQ(net->waitingChecks(), 2u);

  SecurityCheckRequest* two = host.held[0];
  host.held.erase(host.held.begin());
  two->complete(true);
  EXPECT_EQ(answers, (std::vector<std::string>{"two yes"}));
  EXPECT_EQ(net->waitingChecks(), 1u);
}

TEST_F(NetContextTest, ACheckAnsweredDuringItsSubmissionDoesNotWait) {
  SecurityHost deciding;  // the player's own rules: the same domain is allowed at once
  table->setHost(&deciding);
  net->requestAccess("http://a.example/data.xml", listener("own"));
  net->pollNetwork();
  EXPECT_EQ(answers, (std::vector<std::string>{"own yes"}));
  EXPECT_EQ(net->waitingChecks(), 0u);
  table->setHost(&host);
}

TEST_F(NetContextTest, RefusedAtOnceWhileClosingOrWithoutAHolder) {
  closing = true;
  net->requestAccess("http://b.example/x.xml", listener("closing"));
  closing = false;
  net->setSecurityHolder(nullptr);
  net->requestAccess("http://b.example/x.xml", listener("no holder"));
  EXPECT_EQ(answers, (std::vector<std::string>{"closing no", "no holder no"}));
  EXPECT_EQ(net->newChecks(), 0u);
  net->pollNetwork();
  EXPECT_TRUE(host.held.empty());
}

TEST_F(NetContextTest, CancelListenerDropsBothListsAndReleasesTheListener) {
  auto kept = listener("kept");
  auto gone = listener("gone");
  std::weak_ptr<Listener> watch = gone;
  net->requestAccess("http://b.example/1.xml", gone);
  net->pollNetwork();  // one waiting
  net->requestAccess("http://b.example/2.xml", gone);
  net->requestAccess("http://b.example/3.xml", kept);  // one new of each
  ASSERT_EQ(net->waitingChecks(), 1u);
  ASSERT_EQ(net->newChecks(), 2u);
  net->cancelListener(gone.get());
  gone.reset();
  EXPECT_TRUE(watch.expired()) << "no check holds the listener any more";
  EXPECT_EQ(net->waitingChecks(), 0u);
  EXPECT_EQ(net->newChecks(), 1u);
  // The cancelled waiting check is still with its holder; its answer reaches nobody.
  ASSERT_EQ(host.held.size(), 1u);
  SecurityCheckRequest* orphan = host.held[0];
  host.held.clear();
  orphan->complete(true);
  EXPECT_TRUE(answers.empty());
}

TEST_F(NetContextTest, APollHandsOverAtMostOneDoneResult) {
  manager->checkAccess(new SecurityCheckRequest(
      table.get(), holder.context,
      [this](SecurityCheckRequest*, bool ok) { answers.push_back(ok ? "b yes" : "b no"); },
      "http://a.example/main.swf", "http://b.example/data.xml", holder.context->getRootUrlText(),
      "http://b.example/data.xml", SecurityCheckRequest::kData));
  manager->service();
  ASSERT_EQ(policyHost.loads, (std::vector<std::string>{"http://b.example/crossdomain.xml"}));

  NetFetchResult* pending = net->addResult();  // not done: skipped by every poll
  NetFetchResult* empty = net->addResult();
  empty->done = true;  // done without a body: removed, nothing delivered
  NetFetchResult* file = net->addResult();
  file->done = file->success = file->hasBody = true;
  file->status = 200;
  file->requestedUrl = file->finalUrl = "http://b.example/crossdomain.xml";
  file->contentType = "text/x-cross-domain-policy";
  file->body = policy("<allow-access-from domain=\"a.example\"/>");

  net->pollNetwork();
  EXPECT_EQ(net->results(), 2u);
  EXPECT_TRUE(answers.empty()) << "the empty result went first and delivered nothing";
  net->pollNetwork();
  EXPECT_EQ(answers, (std::vector<std::string>{"b yes"}));
  ASSERT_EQ(manager->files().size(), 1u);
  EXPECT_EQ(manager->files()[0]->contentType, "text/x-cross-domain-policy") << "the type went as a header";
  EXPECT_EQ(net->results(), 1u);
  EXPECT_FALSE(net->pollNetwork()) << "only the unfinished result is left";
  EXPECT_EQ(net->results(), 1u);
  (void)pending;
}

TEST_F(NetContextTest, ANonSuccessStatusDeliversAFailedLoad) {
  manager->checkAccess(new SecurityCheckRequest(
      table.get(), holder.context,
      [this](SecurityCheckRequest*, bool ok) { answers.push_back(ok ? "b yes" : "b no"); },
      "http://a.example/main.swf", "http://b.example/data.xml", holder.context->getRootUrlText(),
      "http://b.example/data.xml", SecurityCheckRequest::kData));
  manager->service();
  NetFetchResult* file = net->addResult();
  file->done = file->success = file->hasBody = true;
  file->status = 404;
  file->requestedUrl = file->finalUrl = "http://b.example/crossdomain.xml";
  file->body = policy("<allow-access-from domain=\"a.example\"/>");
  net->pollNetwork();
  EXPECT_EQ(answers, (std::vector<std::string>{"b no"}));
}

TEST_F(NetContextTest, DestroyingTheContextLeavesTheServiceList) {
  EXPECT_EQ(services.size(), 1u);
  net->requestAccess("http://b.example/1.xml", listener("late"));
  net->pollNetwork();
  net->requestAccess("http://b.example/2.xml", listener("never"));
  net.reset();
  EXPECT_EQ(services.size(), 0u);
  ASSERT_EQ(host.held.size(), 1u);
  SecurityCheckRequest* late = host.held[0];
  host.held.clear();
  late->complete(true);
  EXPECT_TRUE(answers.empty());
}

// The header step sets the component's properties by id in a fixed order around the headers.
class RecordingComponent : public PlatformRequest {
 public:
  void setMethod(const std::string&) override {}
  void setHeader(const std::string& n, const std::string& v) override {
    calls.push_back("set " + n + "=" + v);
  }
  void addHeader(const std::string& n, const std::string& v) override {
    calls.push_back("add " + n + "=" + v);
  }
  void setCachePolicy(CachePolicy) override {}
  void setBody(const uint8_t*, size_t) override {}
  void setTimeoutSeconds(double) override {}
  void setHandlesCookies(bool) override {}
  void setProperty(int32_t id, const std::string& v) override {
    calls.push_back("property " + std::to_string(id) + "=" + v);
  }
  std::vector<std::string> calls;
};

TEST(NetContextHeaders, PropertiesAreSetInOrderAroundTheHeaders) {
  struct Case {
    const char* headers;
    bool reset;
    std::vector<std::string> calls;
  } cases[] = {
      {nullptr, false, {"property 27=agent"}},
      {"X-One: 1\r\nX-Two: 2\r\n",
       true,
       {"property 46=", "property 42=", "add X-One=1", "add X-Two=2", "property 27=agent"}},
  };
  for (const Case& c : cases) {
    RecordingComponent component;
    applyHeadersToComponent(&component, c.headers, c.reset, "agent");
    EXPECT_EQ(component.calls, c.calls) << (c.headers ? c.headers : "(none)");
  }
}

}  // namespace
}  // namespace coreplayer::testing
