// The platform's file references and their manager going away: the order in which a reference's transfer
// and the core under it are torn down (over a request that records what it is asked), the fixed-size
// allocator's last-allocation record, and the memory of references and manager going back to the
// allocators they came from (the address sanitizer checks the pairs).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "net/filereference/platform_file_reference.h"
#include "net/platform/http_connection.h"
#include "platform/host/ui/alert.h"
#include "tests/player/core/string_heap_fixture.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

// An owner that is gone (so that a manager destroys its core) and notes when the core under the reference
// lets it go.
class LoggedOwner final : public FileReferenceOwner {
 public:
  explicit LoggedOwner(std::vector<std::string>& log) : log_(log) {}
  ~LoggedOwner() override { log_.push_back("core destroyed"); }
  bool alive() override { return false; }
  bool isLegacy() const override { return true; }
  void broadcast(const char*, const char*) override {}
  void dispatchEvent(const char*) override {}
  void dispatchIOError(int32_t, const std::string&) override {}
  void dispatchSecurityError(int32_t, const std::string&, const std::string&) override {}
  void dispatchPermissionStatus(const char*) override {}
  void dispatchProgress(uint32_t, uint32_t) override {}
  std::string ownerUrl() override { return "http://a.example/m.swf"; }
  int32_t ownerVersion() override { return 10; }
  bool ownerIsScriptVm() override { return false; }

 private:
  std::vector<std::string>& log_;
};

// An upload's request that notes its close (with the job's marks as they were then) and its destruction.
class LoggedRequest final : public HttpConnection {
 public:
  LoggedRequest(std::vector<std::string>& log, const HttpFileReference*& reference)
      : log_(log), reference_(reference) {}
  ~LoggedRequest() override { log_.push_back("request destroyed"); }
  void close() override {
    const bool marked = reference_ && reference_->finished && reference_->failed;
    log_.push_back(marked ? "request closed, marks set" : "request closed, marks clear");
    HttpConnection::close();
  }

 private:
  std::vector<std::string>& log_;
  const HttpFileReference*& reference_;
};

class PlatformFileReferenceTest : public testing::PageHeapTest {
 protected:
  PlatformFileReference* reference() {
    PlatformFileReference* r =
        PlatformFileReference::create(nullptr, std::make_unique<LoggedOwner>(log), nullptr);
    current = r;
    return r;
  }
  // A request in system memory, as a transfer makes it.
  LoggedRequest* request() {
    return new (QZgc::systemAlloc(sizeof(LoggedRequest))) LoggedRequest(log, current);
  }
  static QZgc::FixedMalloc& allocator() { return *QZgc::FixedMalloc::instance(); }

  std::vector<std::string> log;
  const HttpFileReference* current = nullptr;
};

TEST_F(PlatformFileReferenceTest, ATransferIsClosedBeforeTheCoreGoes) {
  struct Case {
    const char* what;
    bool upload;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"never transferred", false, {"core destroyed"}},
      {"during an upload", true, {"request closed, marks set", "request destroyed", "core destroyed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    PlatformFileReference* r = reference();
    ASSERT_NE(r, nullptr);
    if (c.upload) r->adoptRequest(request());
    // As the manager destroys its cores: through the base.
    delete static_cast<FileReferenceCore*>(r);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(PlatformFileReferenceTest, ClosingATransferTwiceClosesItOnce) {
  PlatformFileReference* r = reference();
  r->adoptRequest(request());
  r->closeTransfer();
  EXPECT_EQ(r->request(), nullptr);
  EXPECT_TRUE(r->finished);
  EXPECT_TRUE(r->failed);
  r->closeTransfer();
  EXPECT_EQ(log, (std::vector<std::string>{"request closed, marks set", "request destroyed"}));
  // A second request replaces a first that is still there: the first is closed.
  log.clear();
  r->adoptRequest(request());
  r->adoptRequest(request());
  EXPECT_EQ(log, (std::vector<std::string>{"request closed, marks set", "request destroyed"}));
  delete r;
}

// The allocation record names a new reference until something else is recorded; destroying the reference
// clears the record only while it names that reference.
TEST_F(PlatformFileReferenceTest, TheLastAllocationRecordIsClearedOnlyForItsOwnReference) {
  PlatformFileReference* first = reference();
  EXPECT_TRUE(allocator().recordNames(first));
  delete first;
  EXPECT_FALSE(allocator().recordNames(first));

  PlatformFileReference* second = reference();
  void* other = allocator().alloc(64);
  allocator().recordAllocation(other, 64);
  delete second;
  EXPECT_TRUE(allocator().recordNames(other));
  allocator().clearRecord(other);
  EXPECT_FALSE(allocator().recordNames(other));
  allocator().free(other);
}

// The platform's manager makes PlatformFileReferences and, going, destroys them and gives its own memory
// back to the system allocator (through the base's virtual destructor).
TEST_F(PlatformFileReferenceTest, ThePlatformManagerMakesAndDestroysPlatformReferences) {
  FileDialogs dialogs;
  std::unique_ptr<FileReferenceManager> manager =
      std::make_unique<PlatformFileReferenceManager>(nullptr, &dialogs);
  FileReferenceCore* core = manager->newCore(std::make_unique<LoggedOwner>(log));
  auto* platform = dynamic_cast<PlatformFileReference*>(core);
  ASSERT_NE(platform, nullptr);
  current = platform;
  platform->adoptRequest(request());
  manager.reset();
  EXPECT_EQ(log,
            (std::vector<std::string>{"request closed, marks set", "request destroyed", "core destroyed"}));
}

// A download is the manager's: called through the base, the plain manager starts nothing and tells no one,
// while this platform's shows its alert for a web URL and refuses any other with -2. Either way the core
// forgets the file it had chosen, and only a web URL becomes its target.
TEST_F(PlatformFileReferenceTest, TheManagersDownloadIsThePlatformsAlert) {
  struct Case {
    const char* what;
    bool platform;
    const char* url;
    int32_t result;
    int alerts;
    const char* target;
  };
  const Case cases[] = {
      {"the plain manager", false, "http://a.example/f.txt", 0, 0, ""},
      {"the platform's, a web URL", true, "http://a.example/f.txt", 0, 1, "http://a.example/f.txt"},
      {"the platform's, a secure web URL", true, "https://a.example/g.txt", 0, 1, "https://a.example/g.txt"},
      {"the platform's, not HTTP", true, "ftp://a.example/f.txt", -2, 0, ""},
      {"the platform's, no URL", true, nullptr, -2, 0, ""},
  };
  FileDialogs dialogs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::ui::AlertPolicy::reset();
    std::unique_ptr<FileReferenceManager> manager =
        c.platform ? std::make_unique<PlatformFileReferenceManager>(nullptr, &dialogs)
                   : std::make_unique<FileReferenceManager>(nullptr, &dialogs);
    FileReferenceCore* core = manager->newCore(std::make_unique<LoggedOwner>(log));
    char* chosen = static_cast<char*>(QZgc::systemAlloc(sizeof "/tmp/chosen.txt"));
    std::strcpy(chosen, "/tmp/chosen.txt");
    core->setPath(chosen);
    ASSERT_NE(core->path(), nullptr);
    EXPECT_EQ(manager->startDownload(core, c.url, nullptr), c.result);
    EXPECT_EQ(core->path(), nullptr);
    EXPECT_EQ(core->targetUrl, c.target);
    EXPECT_EQ(host::ui::AlertPolicy::shownCount(), c.alerts);
  }
  host::ui::AlertPolicy::reset();
}

}  // namespace
}  // namespace coreplayer
