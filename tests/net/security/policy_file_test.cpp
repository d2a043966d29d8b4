// Cross-domain policy files: the document grammar, the rules and their matching, coverage, the
// meta-policies, and the manager's decisions over files that a recording host "loads" (the test hands the
// results back). The real loads over the player's stream are in tests/natives/display/loader_policy_test.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/loader/http_headers.h"
#include "net/security/policy_file_manager.h"
#include "net/security/policy_socket.h"
#include "net/security/security_check_request.h"
#include "player/core/net/console_messages.h"
#include "tests/net/security/security_world.h"

namespace coreplayer::testing {
namespace {

// The policy log's events by id, the loads the manager asked for and the policy sockets it opened.
class RecordingPolicyHost : public PolicyFileManager::Host, public ConsoleMessageHost {
 public:
  int32_t elapsedMs() override { return now; }
  bool startPolicyLoad(const std::string& url) override {
    loads.push_back(url);
    return startAnswer;
  }
  ConsoleMessageHost* console() override { return this; }
  bool logToFile() override { return true; }
  const char* messageText(int32_t id) const override { return consoleMessageIdentifierName(id); }
  bool isDebuggerConnected() const override { return false; }
  void debuggerTrace(const char*) override {}
  bool errorReportingEnabled() const override { return false; }
  void reportError(const char*) override {}
  void appendPolicyLog(const char* line) override { lines.emplace_back(line); }
  bool logged(int32_t id) const { return logged(consoleMessageIdentifierName(id)); }
  bool logged(const char* key) const {
    for (const std::string& l : lines)
      if (l.find(key) != std::string::npos) return true;
    return false;
  }

  // Socket policy files: each exchange gets a transport that records its connect and what it sent; the
  // test plays the socket layer's reports.
  class FakeTransport : public PolicySocketTransport {
   public:
    explicit FakeTransport(std::vector<std::string>* log) : log_(log) {}
    bool connect(const std::string& h, int p) override {
      target = h + ":" + std::to_string(p);
      log_->push_back(target);
      return connects;
    }
    int send(const void* data, size_t length) override {
      sent.append(static_cast<const char*>(data), length);
      return int(length);
    }
    void close() override { closedByExchange = true; }
    std::string peerAddress() const override { return peer; }
    std::string target;
    std::string sent;
    std::string peer = "192.0.2.7";
    bool connects = true;
    bool closedByExchange = false;

   private:
    std::vector<std::string>* log_;
  };
  std::unique_ptr<PolicySocketTransport> makePolicySocket(PolicySocket& exchange) override {
    auto transport = std::make_unique<FakeTransport>(&targets);
    sockets.push_back({&exchange, transport.get()});
    return transport;
  }
  struct Socket {
    PolicySocket* exchange;
    FakeTransport* transport;
  };

  int32_t now = 1000;
  bool startAnswer = true;
  std::vector<std::string> loads;
  std::vector<std::string> lines;
  // Live while their exchange runs (an ended exchange goes in the next service pass).
  std::vector<Socket> sockets;
  std::vector<std::string> targets;  // every connect, in order
};

std::string policy(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<cross-domain-policy>\n" + body + "</cross-domain-policy>\n";
}

// A file of its own host record, as the fuzz target makes them.
bool parses(const std::string& text, const char* url = "http://a.example/crossdomain.xml") {
  PolicyFile file(nullptr, nullptr, url);
  return file.parse(text.c_str());
}

TEST(PolicyFileDocument, ValidAndInvalidDocuments) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"<cross-domain-policy/>", true},
      {"\xEF\xBB\xBF\n<cross-domain-policy/>", true},
      {"\xEF\xBB\xBF x<cross-domain-policy/>", false},
      {"<!DOCTYPE cross-domain-policy SYSTEM \"x.dtd\"><cross-domain-policy/>\n", true},
      {"<policy/>", false},
      {policy("<allow-access-from domain=\"*\"/>text"), false},
      {policy("<!-- a comment --><allow-access-from domain=\"*\"/>"), true},
      {policy("<![CDATA[x]]>"), false},
      {"<cross-domain-policy><cross-domain-policy/></cross-domain-policy>", false},
      {"<cross-domain-policy/><x/>", false},
      {"<cross-domain-policy>", false},
      {policy("<allow-access-from domain=\"a\"></allow-access-from>"), true},
      {policy("<allow-access-from domain=\"a\"><allow-access-from domain=\"b\"/></allow-access-from>"),
       false},
      {policy("</allow-access-from>"), false},
      {policy("<other a=\"1\"><nested>text</nested><![CDATA[c]]></other>"), true},
      {policy("<other><?xml version=\"1.0\"?></other>"), false},
      {policy("<other></wrong></other>"), false},
      {policy("<site-control permitted-cross-domain-policies=\"all\"/>"), true},
      {policy("<site-control permitted-cross-domain-policies=\"all\"></site-control>"), false},
      {policy("<site-control/><site-control/>"), false},
      {policy("<allow-access-from domain=\"a\"/><?xml version=\"1.0\"?>"), false},
      {"<cross-domain-policy><allow", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parses(c.text), c.valid) << c.text;
}

TEST(PolicyFileDocument, RulesAndTheirMatching) {
  PolicyFile file(nullptr, nullptr, "http://a.example/crossdomain.xml");
  ASSERT_TRUE(
      file.parse(policy("<allow-access-from/>"
                        "<allow-access-from domain=\"*.b.example\"/>"
                        "<allow-access-from domain=\"c.example\" secure=\"maybe\"/>"
                        "<allow-access-from domain=\"010.0.0.1\"/>"
                        "<allow-access-from domain=\"bad..name\"/>"
                        "<allow-http-request-headers-from domain=\"d.example\" headers=\"X-Pre*,Accept\"/>"
                        "<allow-http-request-headers-from domain=\"e.example\" headers=\"X-A, X-B\"/>")
                     .c_str()));
  ASSERT_EQ(file.accessRules().size(), 3u) << "no domain and a bad host make no rule";
  EXPECT_EQ(file.accessRules()[2].domain, "10.0.0.1") << "an IP literal in canonical form";
  ASSERT_EQ(file.headerRules().size(), 1u) << "a space makes the headers value invalid";
  const std::vector<std::string> none;
  struct Match {
    const char* requester;
    bool granted;
  } access[] = {{"b.example", true}, {"www.B.Example", true}, {"xb.example", false},
                {"10.0.0.1", true},  {"c.example", true},     {"*", false}};
  for (const Match& m : access)
    EXPECT_EQ(file.matches(PolicyFile::kAccessRules, m.requester, true, none, 0), m.granted) << m.requester;
  EXPECT_TRUE(file.matches(PolicyFile::kHeaderRules, "d.example", true, {"x-prefixed", "ACCEPT"}, 0));
  EXPECT_FALSE(file.matches(PolicyFile::kHeaderRules, "d.example", true, {"X-Other"}, 0));
  EXPECT_FALSE(file.matches(PolicyFile::kAccessRules, "b.example", true, none, 80)) << "not a socket file";

  PolicyFile any(nullptr, nullptr, "http://a.example/crossdomain.xml");
  ASSERT_TRUE(any.parse(policy("<allow-access-from domain=\"*\"/>").c_str()));
  EXPECT_TRUE(any.matches(PolicyFile::kAccessRules, "*", true, none, 0));
}

TEST(PolicyFileDocument, SecureRulesDependOnTheFilesScheme) {
  const std::string text = policy("<allow-access-from domain=\"a.example\" secure=\"true\"/>");
  PolicyFile overHttps(nullptr, nullptr, "https://b.example/crossdomain.xml");
  ASSERT_TRUE(overHttps.parse(text.c_str()));
  EXPECT_FALSE(overHttps.matches(PolicyFile::kAccessRules, "a.example", true, {}, 0));
  EXPECT_TRUE(overHttps.matches(PolicyFile::kAccessRules, "a.example", false, {}, 0));
  PolicyFile overHttp(nullptr, nullptr, "http://b.example/crossdomain.xml");
  ASSERT_TRUE(overHttp.parse(text.c_str()));
  EXPECT_TRUE(overHttp.matches(PolicyFile::kAccessRules, "a.example", true, {}, 0)) << "ignored over http";
}

TEST(PolicyFileDocument, ScopeAndCoverage) {
  EXPECT_EQ(masterPolicyURL("http://a.example:8080/x/y.swf?q"), "http://a.example:8080/crossdomain.xml");
  EXPECT_EQ(masterPolicyURL("http://a.example"), "http://a.example/crossdomain.xml");
  EXPECT_EQ(policyScopeDirectory("http://a.example/sub/policy.xml"), "http://a.example/sub/");
  EXPECT_EQ(policyScopeDirectory("http://a.example?x/y"), "http://a.example/");
  EXPECT_EQ(policyScopeDirectory("http://a.example%2fsub%2Fp.xml"), "http://a.example/sub/");
  PolicyFile sub(nullptr, nullptr, "http://a.example/sub/policy.xml");
  EXPECT_FALSE(sub.isMaster());
  struct Case {
    const char* url;
    bool covered;
  } cases[] = {{"http://a.example/sub/data.xml", true},      {"http://A.EXAMPLE/sub/deeper/x", true},
               {"http://a.example:80/sub/x", true},          {"http://a.example/other/x", false},
               {"http://a.example/sub/../other/x", false},   {"http://a.example/sub%2fx", true},
               {"http://a.example/sub/%2e%2e/other", false}, {"http://a.example/sub", true}};
  for (const Case& c : cases) EXPECT_EQ(sub.covers(c.url), c.covered) << c.url;
  PolicyFile master(nullptr, nullptr, "http://a.example/crossdomain.xml");
  EXPECT_TRUE(master.isMaster());
  EXPECT_EQ(&master.host(), &master.host());
  EXPECT_EQ(master.host().master, &master);
}

TEST(PolicyFileDocument, MetaPolicyHeaderAndSiteControl) {
  RecordingPolicyHost host;
  PolicyFileManager manager(&host);
  PolicyFile file(&manager, &manager.hostPolicy("a.example"), "http://a.example/crossdomain.xml");
  EXPECT_FALSE(file.applyMetaPolicyHeader("master-only, all"));
  EXPECT_EQ(file.host().urlMetaPolicy, kMetaPolicyMasterOnly) << "the strictest wins";
  EXPECT_TRUE(host.logged("IDS_CONSOLE_META_POLICY_HDR_CONFLICT"));
  EXPECT_FALSE(file.applyMetaPolicyHeader("by-ftp-filename"));
  EXPECT_TRUE(host.logged("IDS_CONSOLE_META_POLICY_HDR_FTP"));
  EXPECT_TRUE(file.applyMetaPolicyHeader("none-this-response"));
  // site-control does not override the header's value.
  ASSERT_TRUE(file.parse(policy("<site-control permitted-cross-domain-policies=\"none\"/>").c_str()));
  EXPECT_EQ(file.host().urlMetaPolicy, kMetaPolicyMasterOnly);
  EXPECT_TRUE(host.logged("IDS_CONSOLE_META_POLICY_FILE_PREV"));

  PolicyFile other(&manager, &manager.hostPolicy("b.example"), "http://b.example/sub/p.xml");
  ASSERT_TRUE(other.parse(policy("<site-control permitted-cross-domain-policies=\"all\"/>").c_str()));
  EXPECT_EQ(other.host().urlMetaSource, kMetaSourceNone) << "only the master's site-control counts";
  EXPECT_TRUE(host.logged("IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER"));
}

// A socket file covers both socket kinds of its host, and only of its host: the host must end where the
// scope does, so a file of 10.0.0.1 says nothing about 10.0.0.12.
TEST(PolicyFileDocument, ASocketFileCoversItsHostOnly) {
  PolicyFile file(nullptr, nullptr, "xmlsocket://10.0.0.1:843");
  file.makeSocketFile("10.0.0.1", 843, true);
  EXPECT_TRUE(file.isMaster());
  EXPECT_TRUE(file.covers("xmlsocket://10.0.0.1:5000"));
  EXPECT_TRUE(file.covers("TLSSOCKET://10.0.0.1:5000"));
  EXPECT_FALSE(file.covers("xmlsocket://10.0.0.12:5000"));
  EXPECT_FALSE(file.covers("http://10.0.0.1/data.xml"));
}

TEST(PolicyFileDocument, SocketPortRanges) {
  struct Case {
    int32_t servedFrom;
    const char* ports;
    std::vector<int32_t> granted, refused;
  } cases[] = {
      {843, "80,8080-8090", {80, 8085}, {81, 8091}},
      {5000, "80,8080-8090", {8085}, {80}},
      {5000, "1000-2000", {1024, 2000}, {1000, 1023}},
      {843, "*", {1, 65535}, {}},
      {843, "80, 81", {}, {80, 81}},
  };
  for (const Case& c : cases) {
    PolicyFile file(nullptr, nullptr, "xmlsocket://a.example:843");
    file.isSocket = true;
    file.port = c.servedFrom;
    ASSERT_TRUE(file.parse(
        policy(std::string("<allow-access-from domain=\"*\" to-ports=\"") + c.ports + "\"/>").c_str()));
    for (int32_t p : c.granted)
      EXPECT_TRUE(file.matches(PolicyFile::kAccessRules, "b.example", true, {}, p)) << c.ports << " " << p;
    for (int32_t p : c.refused)
      EXPECT_FALSE(file.matches(PolicyFile::kAccessRules, "b.example", true, {}, p)) << c.ports << " " << p;
  }
}

// ---- the manager

class PolicyManagerTest : public SecurityWorld {
 public:
  void SetUp() override {
    SecurityWorld::SetUp();
    requester = movieContext("http://a.example/main.swf", 10, true);
  }
  void TearDown() override {
    manager.reset();  // requests still waiting go with it, before the collector
    SecurityWorld::TearDown();
  }
  // A data check of `target` for the requester; its answers are logged.
  SecurityCheckRequest* check(const std::string& target, std::vector<std::string> headers = {}) {
    auto* r = new SecurityCheckRequest(
        table.get(), requester,
        [this, target](SecurityCheckRequest*, bool ok) { answers.push_back(target + (ok ? " yes" : " no")); },
        "http://a.example/main.swf", target.c_str(), requester->getRootUrlText(), target.c_str(),
        SecurityCheckRequest::kData);
    r->dataAsked = headers.empty();
    r->headerNames = std::move(headers);
    return r;
  }
  void loaded(const std::string& url, const std::string& text, const char* type = "text/xml",
              const std::string& finalUrl = "", const char* extra = "") {
    const std::string lines = std::string("Content-Type: ") + type + "\r\n" + extra;
    const HttpHeaders headers(lines.c_str(), 0);
    manager->onPolicyFileLoaded(url, finalUrl.empty() ? url : finalUrl, true, text.c_str(), &headers);
  }

  RecordingPolicyHost host;
  std::unique_ptr<PolicyFileManager> manager = std::make_unique<PolicyFileManager>(&host);
  SecurityContext* requester = nullptr;
  std::vector<std::string> answers;
};

TEST_F(PolicyManagerTest, TheMasterIsLoadedOnceAndAnswersEveryWaitingRequest) {
  manager->checkAccess(check("http://b.example/data/one.xml"));
  manager->checkAccess(check("http://b.example/two.xml"));
  EXPECT_TRUE(host.loads.empty()) << "loads start in the frame's service";
  manager->service();
  manager->service();
  ASSERT_EQ(host.loads, (std::vector<std::string>{"http://b.example/crossdomain.xml"}));
  EXPECT_TRUE(answers.empty());
  loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"a.example\"/>"));
  EXPECT_EQ(answers,
            (std::vector<std::string>{"http://b.example/data/one.xml yes", "http://b.example/two.xml yes"}));
  EXPECT_TRUE(host.logged("IDS_CONSOLE_GOOD_POLICY_FILE"));
  EXPECT_TRUE(host.logged("IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY"));
  // Decided at once from the judged file now, and by it also without a load.
  manager->checkAccess(check("http://b.example/three.xml"));
  EXPECT_EQ(answers.back(), "http://b.example/three.xml yes");
  EXPECT_TRUE(manager->grantsData("http://a.example/x.swf", 0, "http://b.example/img.png"));
  EXPECT_FALSE(manager->grantsData("http://c.example/x.swf", 0, "http://b.example/img.png"));
  EXPECT_EQ(host.loads.size(), 1u);
}

// clear empties the lists once: a fresh manager has nothing to clear, a request still waiting on a file goes
// with it, each file leaves its host's record as it goes, and the manager loads afresh afterwards. The
// destructor that follows finds nothing left (a second free would show under the sanitizers).
TEST_F(PolicyManagerTest, ClearDestroysEachFileOnce) {
  manager->clear();
  EXPECT_TRUE(manager->files().empty());
  manager->checkAccess(check("http://b.example/data/one.xml"));
  manager->registerSocketPolicyLocation("b.example", 5000, false);
  manager->service();
  ASSERT_FALSE(manager->files().empty());
  EXPECT_NE(manager->hostPolicy("b.example").master, nullptr);
  manager->clear();
  EXPECT_TRUE(manager->files().empty());
  EXPECT_EQ(manager->hostPolicy("b.example").master, nullptr) << "the file left its host's record";
  EXPECT_TRUE(answers.empty()) << "a request that waited goes unanswered with its file";
  manager->clear();
  const size_t loads = host.loads.size();
  manager->checkAccess(check("http://b.example/two.xml"));
  manager->service();
  EXPECT_EQ(host.loads.size(), loads + 1) << "the master is asked for again";
}

TEST_F(PolicyManagerTest, RefusalsByPolicyTypeRedirectAndMetaPolicy) {
  struct Case {
    const char* name;
    std::function<void(PolicyManagerTest&)> load;
    const char* event;
  } cases[] = {
      {"no rule for the requester",
       [](PolicyManagerTest& t) {
         t.loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"c.example\"/>"));
       },
       "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY"},
      {"served as html where the host asks for the policy type",
       [](PolicyManagerTest& t) {
         t.loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"),
                  "text/html", "", "X-Permitted-Cross-Domain-Policies: by-content-type\r\n");
       },
       "IDS_CONSOLE_META_POLICY_REJECT"},
      {"an image type",
       [](PolicyManagerTest& t) {
         t.loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"),
                  "image/png");
       },
       "IDS_CONSOLE_BAD_POLICY_FILE_TYPE"},
      {"redirected to another domain",
       [](PolicyManagerTest& t) {
         t.loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"), "text/xml",
                  "http://c.example/crossdomain.xml");
       },
       "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN"},
      {"not a policy", [](PolicyManagerTest& t) { t.loaded("http://b.example/crossdomain.xml", "<html/>"); },
       "IDS_CONSOLE_BAD_POLICY_FILE"},
      {"none this response",
       [](PolicyManagerTest& t) {
         t.loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"), "text/xml",
                  "", "X-Permitted-Cross-Domain-Policies: none-this-response\r\n");
       },
       "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP"},
      {"meta-policy none",
       [](PolicyManagerTest& t) {
         t.loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"), "text/xml",
                  "", "X-Permitted-Cross-Domain-Policies: none\r\n");
       },
       "IDS_CONSOLE_META_POLICY_REJECT"},
      {"failed load",
       [](PolicyManagerTest& t) {
         t.manager->onPolicyFileLoaded("http://b.example/crossdomain.xml", "", false, nullptr, nullptr);
       },
       "IDS_CONSOLE_NO_POLICY_FILE"},
  };
  for (const Case& c : cases) {
    host.lines.clear();
    answers.clear();
    manager = std::make_unique<PolicyFileManager>(&host);
    manager->checkAccess(check("http://b.example/data.xml"));
    manager->service();
    c.load(*this);
    EXPECT_EQ(answers, (std::vector<std::string>{"http://b.example/data.xml no"})) << c.name;
    EXPECT_TRUE(host.logged(c.event)) << c.name;
  }
}

TEST_F(PolicyManagerTest, AFailedFileIsFetchedAgainOnlyAfterTenSeconds) {
  manager->checkAccess(check("http://b.example/a"));
  manager->service();
  manager->onPolicyFileLoaded("http://b.example/crossdomain.xml", "", false, nullptr, nullptr);
  EXPECT_EQ(answers.back(), "http://b.example/a no");
  host.now += 9999;
  manager->checkAccess(check("http://b.example/b"));
  EXPECT_EQ(answers.back(), "http://b.example/b no") << "decided without the failed file";
  manager->service();
  EXPECT_EQ(host.loads.size(), 1u);
  host.now += 1;
  manager->checkAccess(check("http://b.example/c"));
  manager->service();
  EXPECT_EQ(host.loads.size(), 2u) << "fetched again";
  loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"));
  EXPECT_EQ(answers.back(), "http://b.example/c yes");
  // A load that cannot start counts as failed at once.
  host.startAnswer = false;
  manager->checkAccess(check("http://d.example/x"));
  manager->service();
  EXPECT_EQ(answers.back(), "http://d.example/x no");
}

TEST_F(PolicyManagerTest, ANonMasterFileWaitsForTheMastersMetaPolicy) {
  ASSERT_TRUE(manager->loadPolicyFile("http://b.example/sub/policy.xml", requester));
  EXPECT_TRUE(manager->loadPolicyFile("http://b.example/sub/policy.xml", requester)) << "known already";
  EXPECT_FALSE(manager->loadPolicyFile("file:///etc/policy.xml", requester));
  manager->service();
  manager->checkAccess(check("http://b.example/sub/data.xml"));
  loaded("http://b.example/sub/policy.xml", policy("<allow-access-from domain=\"*\"/>"));
  EXPECT_TRUE(answers.empty()) << "waits for the master";
  manager->service();
  ASSERT_EQ(host.loads.back(), "http://b.example/crossdomain.xml");
  loaded("http://b.example/crossdomain.xml",
         policy("<site-control permitted-cross-domain-policies=\"all\"/>"));
  EXPECT_EQ(answers, (std::vector<std::string>{"http://b.example/sub/data.xml yes"}));
  // The sub-directory's file covers only its directory; the master grants nobody.
  manager->checkAccess(check("http://b.example/other.xml"));
  EXPECT_EQ(answers.back(), "http://b.example/other.xml no");

  // A policy content type sets by-content-type for a host without a master file.
  manager->loadPolicyFile("http://c.example/p/policy.xml", requester);
  manager->service();
  manager->checkAccess(check("http://c.example/p/x"));
  loaded("http://c.example/p/policy.xml", policy("<allow-access-from domain=\"*\"/>"),
         "text/x-cross-domain-policy");
  EXPECT_EQ(answers.back(), "http://b.example/other.xml no") << "waits for the master";
  manager->service();
  manager->onPolicyFileLoaded("http://c.example/crossdomain.xml", "", false, nullptr, nullptr);
  EXPECT_EQ(answers.back(), "http://c.example/p/x yes");
  EXPECT_TRUE(host.logged("IDS_CONSOLE_META_POLICY_IMPLICIT"));
  EXPECT_EQ(manager->hostPolicy("c.example").urlMetaPolicy, kMetaPolicyByContentType);
}

TEST_F(PolicyManagerTest, DataFromOneFileAndHeadersFromAnother) {
  manager->loadPolicyFile("http://b.example/h/headers.xml", requester);
  manager->service();
  loaded("http://b.example/h/headers.xml",
         policy("<allow-http-request-headers-from domain=\"a.example\" headers=\"X-Game\"/>"),
         "text/x-cross-domain-policy");
  SecurityCheckRequest* both = check("http://b.example/h/post", {"X-Game"});
  both->dataAsked = true;
  manager->checkAccess(both);
  manager->service();
  loaded("http://b.example/crossdomain.xml", policy("<allow-access-from domain=\"a.example\"/>"),
         "text/x-cross-domain-policy");
  EXPECT_EQ(answers, (std::vector<std::string>{"http://b.example/h/post yes"}));
  manager->checkAccess(check("http://b.example/h/post", {"X-Other"}));
  EXPECT_EQ(answers.back(), "http://b.example/h/post no");
  manager->checkAccess(check("http://b.example/x\xC3\xA9?q"));
  EXPECT_EQ(answers.back(), "http://b.example/x\xC3\xA9?q no") << "a byte above 127 before the query";
  EXPECT_TRUE(host.logged("IDS_<?>"));
}

// Socket policy files over recorded transports: the request of "xmlsocket://b.example:5000" by a movie of
// a.example.
class PolicySocketTest : public PolicyManagerTest {
 public:
  SecurityCheckRequest* socketCheck(const std::string& target) {
    auto* r = new SecurityCheckRequest(
        table.get(), requester,
        [this, target](SecurityCheckRequest*, bool ok) { answers.push_back(target + (ok ? " yes" : " no")); },
        "http://a.example/main.swf", target.c_str(), requester->getRootUrlText(), target.c_str(),
        SecurityCheckRequest::kSocket);
    r->dataAsked = true;
    return r;
  }
  // The socket layer's reports for exchange `i`: connected, then the response in the given chunks; a
  // closed connection at the end when `close`.
  void answer(size_t i, std::vector<std::string> chunks, bool close = false) {
    ASSERT_LT(i, host.sockets.size());
    PolicySocket* exchange = host.sockets[i].exchange;
    exchange->connectResult(true);
    for (const std::string& c : chunks)
      exchange->dataReceived(false, reinterpret_cast<const uint8_t*>(c.data()), c.size());
    if (close) exchange->closed();
  }
  PolicyFile* fileOf(const std::string& url) {
    for (const auto& f : manager->files())
      if (f->url() == url) return f.get();
    return nullptr;
  }
  static std::string zeroEnded(const std::string& text) { return text + std::string(1, '\0'); }
};

// The master on port 843 comes first; granting nothing for port 5000, the port's own file is fetched next
// (with the time-out, as it was not explicitly loaded), and its answer without a zero byte counts once the
// connection closes. Every request asks over its own exchange with the 23-byte request.
TEST_F(PolicySocketTest, TheMasterComesFirstThenThePortsOwnFile) {
  manager->checkAccess(socketCheck("xmlsocket://b.example:5000"));
  EXPECT_TRUE(host.sockets.empty()) << "connections start in the frame's service";
  manager->service();
  ASSERT_EQ(host.sockets.size(), 1u);
  EXPECT_EQ(host.sockets[0].transport->target, "b.example:843");
  answer(0, {policy("<allow-access-from domain=\"a.example\" to-ports=\"843\"/>").substr(0, 30),
             zeroEnded(policy("<allow-access-from domain=\"a.example\" to-ports=\"843\"/>").substr(30))});
  EXPECT_EQ(host.sockets[0].transport->sent, std::string("<policy-file-request/>\0", 23));
  EXPECT_TRUE(host.sockets[0].transport->closedByExchange) << "the zero byte ends the exchange";
  EXPECT_TRUE(answers.empty()) << "a valid file is consulted from the next pass on";
  manager->service();
  ASSERT_EQ(host.sockets.size(), 1u);
  manager->service();
  ASSERT_EQ(host.sockets.size(), 2u);
  EXPECT_EQ(host.sockets[1].transport->target, "192.0.2.7:5000") << "the address the master reached";
  PolicyFile* own = fileOf("xmlsocket://b.example:5000");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->timeoutApplies);
  answer(1, {policy("<allow-access-from domain=\"a.example\" to-ports=\"5000-5001\"/>")}, true);
  manager->service();
  EXPECT_EQ(answers, (std::vector<std::string>{"xmlsocket://b.example:5000 yes"}));
  EXPECT_TRUE(host.logged(87));
  // Decided at once from the judged files now.
  manager->checkAccess(socketCheck("xmlsocket://b.example:5001"));
  EXPECT_EQ(answers.back(), "xmlsocket://b.example:5001 yes");
  EXPECT_EQ(manager->socketConnections(), 0);
  // A port no judged file names has its own file fetched.
  manager->checkAccess(socketCheck("xmlsocket://b.example:6000"));
  manager->service();
  ASSERT_EQ(host.sockets.size(), 3u);
  EXPECT_EQ(host.sockets[2].transport->target, "192.0.2.7:6000");
}

// What ends the master's exchange without a valid file, by the event it writes and the file's state: too
// big (the chunks pass 20 kilobytes), not a policy file (from its first bytes), a refused connection, no
// answer within 3 seconds, a site-control of "none". The host's socket meta-policy is then "all" (the port's
// own file is fetched, here refused) unless the master said "none".
TEST_F(PolicySocketTest, ExchangesThatGrantNothing) {
  struct Case {
    const char* name;
    std::function<void(PolicySocketTest&)> play;
    int32_t event;
    int32_t state;
    bool portFileNext = true;
  } cases[] = {
      {"too big",
       [](PolicySocketTest& t) {
         t.answer(0, {"<cross-domain-policy>" + std::string(12000, ' '), std::string(9000, ' ')});
       },
       83, PolicyFile::kInvalid},
      {"not a policy file", [](PolicySocketTest& t) { t.answer(0, {"<html><body>"}); }, 56,
       PolicyFile::kInvalid},
      {"refused", [](PolicySocketTest& t) { t.host.sockets[0].exchange->connectResult(false); }, 89,
       PolicyFile::kFailed},
      {"silent",
       [](PolicySocketTest& t) {
         t.answer(0, {});
         t.host.now += 2999;
         t.manager->service();
         EXPECT_TRUE(t.answers.empty());
         t.host.now += 8;
         t.manager->service();
       },
       80, PolicyFile::kFailed},
      {"site-control none",
       [](PolicySocketTest& t) {
         t.answer(0, {zeroEnded(policy("<site-control permitted-cross-domain-policies=\"none\"/>"
                                       "<allow-access-from domain=\"*\" to-ports=\"*\"/>"))});
       },
       84, PolicyFile::kInvalid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager = std::make_unique<PolicyFileManager>(&host);
    host.sockets.clear();
    host.targets.clear();
    host.lines.clear();
    answers.clear();
    manager->checkAccess(socketCheck("xmlsocket://b.example:5000"));
    manager->service();
    ASSERT_EQ(host.sockets.size(), 1u);
    c.play(*this);
    manager->service();
    PolicyFile* master = fileOf("xmlsocket://b.example:843");
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->state, c.state);
    if (c.portFileNext) {
      ASSERT_EQ(host.sockets.size(), 2u);
      EXPECT_TRUE(answers.empty());
      host.sockets[1].exchange->connectResult(false);
      manager->service();
    }
    EXPECT_TRUE(host.logged(c.event));
    EXPECT_EQ(answers, (std::vector<std::string>{"xmlsocket://b.example:5000 no"}));
    EXPECT_EQ(host.sockets.size(), c.portFileNext ? 2u : 1u);
    EXPECT_EQ(manager->socketConnections(), 0);
  }
}

// At most two policy connections run; a third file waits in its state and starts when one ended. A
// registered location is fetched after the master, the first registration of a host staying.
TEST_F(PolicySocketTest, TwoConnectionsAtATimeAndRegisteredLocationsAfterTheMaster) {
  EXPECT_TRUE(manager->loadPolicyFile("xmlsocket://b.example:1200", requester));
  EXPECT_TRUE(manager->loadPolicyFile("xmlsocket://b.example:1300", requester));
  for (const char* target :
       {"xmlsocket://b.example:5000", "xmlsocket://c.example:5000", "xmlsocket://d.example:5000"})
    manager->checkAccess(socketCheck(target));
  manager->service();
  EXPECT_EQ(host.targets, (std::vector<std::string>{"d.example:843", "c.example:843"})) << "newest first";
  answer(0, {zeroEnded(policy("<allow-access-from domain=\"a.example\" to-ports=\"*\"/>"))});
  manager->service();
  EXPECT_EQ(answers, (std::vector<std::string>{"xmlsocket://d.example:5000 yes"}));
  ASSERT_EQ(host.targets.size(), 3u) << "the waiting file starts once one connection ended";
  EXPECT_EQ(host.targets[2], "b.example:843");
  answer(2, {zeroEnded(policy("<allow-access-from domain=\"x.example\" to-ports=\"*\"/>"))});
  manager->service();
  manager->service();
  const std::vector<std::string>& targets = host.targets;
  EXPECT_NE(std::find(targets.begin(), targets.end(), "192.0.2.7:1200"), targets.end())
      << "the registered location, at the address the master reached";
  EXPECT_EQ(std::find(targets.begin(), targets.end(), "192.0.2.7:1300"), targets.end());
  PolicyFile* registered = fileOf("xmlsocket://b.example:1200");
  ASSERT_NE(registered, nullptr);
  EXPECT_TRUE(registered->explicitlyLoaded);
  EXPECT_FALSE(registered->timeoutApplies);
}

}  // namespace
}  // namespace coreplayer::testing
