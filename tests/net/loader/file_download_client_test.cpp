// The download client over a recording provider, a file reference core with a recording owner and a
// destination of the test's: when progress is published, the body held during a redirect's check and
// written in one block once it allows, a refusal that leaves no file, and a failed write that does not stop
// the later ones.
#include "net/loader/file_download_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/core/file/file_reference_core.h"
#include "tests/net/loader/loader_world.h"

namespace coreplayer::testing {
namespace {

// What the file reference's script owner heard.
class HeardOwner final : public FileReferenceOwner {
 public:
  explicit HeardOwner(std::vector<std::string>& heard) : heard_(heard) {}
  bool alive() override { return true; }
  bool isLegacy() const override { return false; }
  void broadcast(const char*, const char*) override {}
  void dispatchEvent(const char* type) override { heard_.push_back(type); }
  void dispatchIOError(int32_t id, const std::string&) override {
    heard_.push_back("ioError " + std::to_string(id));
  }
  void dispatchSecurityError(int32_t id, const std::string&, const std::string&) override {
    heard_.push_back("securityError " + std::to_string(id));
  }
  void dispatchPermissionStatus(const char*) override {}
  void dispatchProgress(uint32_t done, uint32_t total) override {
    heard_.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
  }
  std::string ownerUrl() override { return "http://a.example/m.swf"; }
  int32_t ownerVersion() override { return 10; }
  bool ownerIsScriptVm() override { return true; }

 private:
  std::vector<std::string>& heard_;
};

// The chosen file: the sizes of the blocks written (the first refused when told), committed or removed.
struct File {
  std::vector<size_t> writes;
  int attempts = 0;
  bool refuseFirst = false;
  bool committed = false;
  bool removed = false;
};

class TestDestination final : public FileDownloadDestination {
 public:
  explicit TestDestination(File& file) : file_(file) {}
  std::unique_ptr<FileDownloadWriter> makeWriter(host::CTFileManager*) override {
    struct Writer final : FileDownloadWriter {
      explicit Writer(File& f) : file(f) {}
      bool write(const uint8_t*, size_t length) override {
        if (file.attempts++ == 0 && file.refuseFirst) return false;
        file.writes.push_back(length);
        return true;
      }
      void close() override {}
      File& file;
    };
    return std::make_unique<Writer>(file_);
  }
  bool commit(host::CTFileManager*, const std::string&, const std::string&) override {
    file_.committed = true;
    return true;
  }
  bool complete() override { return file_.committed; }
  void remove() override { file_.removed = true; }

 private:
  File& file_;
};

class FileDownloadClientTest : public LoaderWorld {
 protected:
  void SetUp() override {
    LoaderWorld::SetUp();
    core = std::make_unique<FileReferenceCore>(nullptr, std::make_unique<HeardOwner>(heard), nullptr);
  }
  void TearDown() override {
    end();
    core.reset();
    LoaderWorld::TearDown();
  }
  // A client of the core for a download by the movie at a.example, its provider registered.
  FileDownloadClient* start() {
    auto* c =
        new FileDownloadClient(nullptr, core.get(), "/tmp/chosen", std::make_unique<TestDestination>(file));
    downloadProvider = new RecordingProvider(gc.get(), c, 9);
    downloadProvider->setRequest(request("http://a.example/f.bin", nullptr, nullptr, {}, nullptr,
                                         movieContext("http://a.example/m.swf", 10)));
    c->setProvider(downloadProvider);
    c->prepareStart();
    return c;
  }
  // The provider goes with its client.
  void end() {
    if (!downloadProvider) return;
    downloadProvider->cancelAndRelease();
    asyncRegistry().purge(nullptr);
    downloadProvider = nullptr;
  }
  void receive(FileDownloadClient* c, size_t n) {
    const std::vector<uint8_t> bytes(n, 0x5A);
    c->dataReceived(bytes.data(), bytes.size());
    if (core->progressPending.exchange(false)) core->dispatchProgress();
  }

  std::vector<std::string> heard;
  File file;
  std::unique_ptr<FileReferenceCore> core;
  RecordingProvider* downloadProvider = nullptr;
};

TEST_F(FileDownloadClientTest, ProgressIsPublishedOnceTwelveBytesWereWritten) {
  FileDownloadClient* c = start();
  c->responseStarted(20);
  receive(c, 5);
  receive(c, 6);
  EXPECT_EQ(heard, std::vector<std::string>{"open"}) << "11 bytes";
  receive(c, 1);
  receive(c, 8);
  c->completed();
  EXPECT_EQ(heard, (std::vector<std::string>{"open", "progress 12/20", "progress 20/20", "complete"}));
  EXPECT_TRUE(file.committed);
  end();
  EXPECT_FALSE(file.removed);
}

// A redirect to another domain: what arrives before the check answers is held (65536 bytes first, then 5/4
// more at a time) and written in one block when it allows; a refusal is the security error and no file.
TEST_F(FileDownloadClientTest, ABodyArrivingDuringARedirectsCheckIsHeldThenWrittenOrDropped) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    heard.clear();
    file = File{};
    FileDownloadClient* c = start();
    EXPECT_TRUE(c->finalUrl("http://b.example/f.bin"));
    ASSERT_TRUE(c->buffering());
    ASSERT_EQ(host.held.size(), 1u);
    receive(c, 40000);
    EXPECT_EQ(c->holdCapacity(), 65536u);
    receive(c, 30000);
    EXPECT_EQ(c->holdCapacity(), 81920u);
    c->completed();
    EXPECT_TRUE(file.writes.empty()) << "nothing written while the check waits";
    SecurityCheckRequest* check = host.held[0];
    host.held.clear();
    check->complete(allowed);
    if (core->progressPending.exchange(false)) core->dispatchProgress();
    if (allowed) {
      EXPECT_EQ(file.writes, std::vector<size_t>{70000}) << "one block";
      EXPECT_EQ(heard, (std::vector<std::string>{"open", "progress 70000/0", "complete"}));
    } else {
      EXPECT_TRUE(file.writes.empty());
      EXPECT_EQ(heard, (std::vector<std::string>{"open", "securityError 2048"}));
    }
    end();
    EXPECT_EQ(file.removed, !allowed) << "a refused download leaves no file";
  }
}

TEST_F(FileDownloadClientTest, AFailedWriteIsAnIOErrorAndLaterBlocksAreStillWritten) {
  file.refuseFirst = true;
  FileDownloadClient* c = start();
  receive(c, 100);
  receive(c, 100);
  EXPECT_EQ(file.attempts, 2);
  EXPECT_EQ(file.writes, std::vector<size_t>{100});
  EXPECT_EQ(heard, (std::vector<std::string>{"open", "ioError 2038", "progress 100/0"}))
      << "only what was written";
}

}  // namespace
}  // namespace coreplayer::testing
