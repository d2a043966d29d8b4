// File-reference cores and their manager: the outcome table towards legacy and script owners, the
// permission answer, the browse requests as this platform's dialogs answer them (and as a dialog that
// chooses), cores whose owners are gone, and the load and save workers moving real files through the
// idle-step pump in 512 KiB chunks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/files/file_manager.h"
#include "player/core/file/file_reference_manager.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "tests/player/core/string_heap_fixture.h"
#include "tests/player/test_player.h"

namespace coreplayer {
namespace {

namespace fs = std::filesystem;

// An owner that notes what it heard.
class RecordingOwner : public FileReferenceOwner {
 public:
  RecordingOwner(std::vector<std::string>* heard, bool legacy, bool* alive)
      : heard_(heard), legacy_(legacy), alive_(alive) {}
  bool alive() override { return *alive_; }
  bool isLegacy() const override { return legacy_; }
  void broadcast(const char* method, const char* second) override {
    heard_->push_back(std::string(method) + (second ? std::string(" ") + second : ""));
  }
  void dispatchEvent(const char* type) override { heard_->push_back(type); }
  void dispatchIOError(int32_t id, const std::string& text) override {
    heard_->push_back("ioError " + std::to_string(id) + (text.empty() ? "" : " " + text));
  }
  void dispatchSecurityError(int32_t id, const std::string& ownerUrl, const std::string& targetUrl) override {
    heard_->push_back("securityError " + std::to_string(id) + " " + ownerUrl + " " + targetUrl);
  }
  void dispatchPermissionStatus(const char* status) override {
    heard_->push_back(std::string("permissionStatus ") + status);
  }
  void dispatchProgress(uint32_t done, uint32_t total) override {
    heard_->push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
  }
  std::string ownerUrl() override { return "http://a.example/m.swf"; }
  int32_t ownerVersion() override { return 10; }
  bool ownerIsScriptVm() override { return !legacy_; }

 private:
  std::vector<std::string>* heard_;
  bool legacy_;
  bool* alive_;
};

class Workers : public FileWorkerHost {
 public:
  void workerStarted() override {
    running++;
    started++;
  }
  void workerEnded() override { running--; }
  std::unique_ptr<host::CTFileManager> fileManager() override {
    return std::make_unique<host::CTFileManager>(std::string());
  }
  std::atomic<int> running{0}, started{0};
};

struct ByteArray : FileByteTarget, FileByteSource {
  bool reserve(uint32_t total) override {
    bytes.reserve(total);
    return true;
  }
  void write(const uint8_t* b, uint32_t n) override {
    bytes.resize(std::max<size_t>(bytes.size(), position + n));
    std::copy(b, b + n, bytes.begin() + position);
    position += n;
  }
  void rewind() override { position = 0; }
  uint32_t length() override { return uint32_t(bytes.size()); }
  void read(uint32_t offset, uint8_t* out, uint32_t n) override {
    std::copy(bytes.begin() + offset, bytes.begin() + offset + n, out);
    position = offset + n;
  }
  std::vector<uint8_t> bytes;
  uint32_t position = 0;
};

// A dialog that chooses `chosen` (a file to open, or a save target).
struct ChoosingDialogs : FileDialogs {
  explicit ChoosingDialogs(std::string chosen) : chosen(std::move(chosen)) {}
  bool openDialogSelection(std::vector<std::string>* paths) override {
    *paths = {chosen};
    return true;
  }
  bool saveDialogDone() override { return true; }
  bool saveDialogFile(std::string* path) override {
    *path = chosen;
    return true;
  }
  std::string chosen;
};

// A manager whose owners are all gone by the time it goes, so that it destroys every core (a live script
// owner would keep its core).
struct TestManager : FileReferenceManager {
  TestManager(FileDialogs* dialogs, std::vector<bool*> owners)
      : FileReferenceManager(nullptr, dialogs), owners(std::move(owners)) {}
  ~TestManager() {
    for (bool* alive : owners) *alive = false;
  }
  std::vector<bool*> owners;
};

class FileReferenceTest : public testing::PageHeapTest {
 protected:
  void SetUp() override {
    PageHeapTest::SetUp();
    dir = fs::temp_directory_path() / ("file-reference-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    PageHeapTest::TearDown();
  }
  FileReferenceCore* core(FileReferenceManager& m, bool legacy = false) {
    return m.newCore(std::make_unique<RecordingOwner>(&heard, legacy, &alive), &workers);
  }
  // Polls until `done` or about five seconds passed.
  bool pollUntil(FileReferenceManager& m, const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); i++) {
      m.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  bool heardLast(const std::string& what) { return !heard.empty() && heard.back() == what; }

  fs::path dir;
  std::vector<std::string> heard;
  bool alive = true;
  Workers workers;
  FileDialogs platformDialogs;
};

TEST_F(FileReferenceTest, OutcomesReachEachWorldAsItsTableSays) {
  struct Case {
    bool legacy;
    int32_t code, detail;
    std::vector<std::string> heard;
    bool clearsBusy;
  };
  const std::string security = "securityError 2048 http://a.example/m.swf http://b.example/f";
  const std::vector<Case> cases = {
      {true, FileReferenceCore::kSelected, 0, {"onSelect"}, false},
      {true, FileReferenceCore::kCancelled, 0, {"onCancel"}, false},
      {true, FileReferenceCore::kUploadOpened, 0, {"onOpen"}, false},
      {true, FileReferenceCore::kUploadFailed, FileReferenceCore::kIOFailure, {"onIOError"}, false},
      {true,
       FileReferenceCore::kDownloadFailed,
       FileReferenceCore::kSecurityRefusal,
       {"onSecurityError securitySandboxError"},
       false},
      {true, FileReferenceCore::kUploadComplete, 0, {"onComplete"}, false},
      {false, FileReferenceCore::kSelected, 0, {"select"}, true},
      {false, FileReferenceCore::kCancelled, 0, {"cancel"}, true},
      {false, FileReferenceCore::kTargetChosen, 0, {"select"}, false},
      {false, FileReferenceCore::kDownloadOpened, 0, {"open"}, false},
      {false,
       FileReferenceCore::kDownloadFailed,
       FileReferenceCore::kIOFailure,
       {"ioError 2038 http://b.example/f"},
       true},
      {false, FileReferenceCore::kDownloadFailed, FileReferenceCore::kSecurityRefusal, {security}, true},
      {false, FileReferenceCore::kDownloadComplete, 0, {"complete"}, true},
      {false, FileReferenceCore::kUploadFailed, FileReferenceCore::kIOFailure, {}, true},
      {false,
       FileReferenceCore::kUploadFailed,
       FileReferenceCore::kSecurityRefusal,
       {"securityError 2049 http://a.example/m.swf http://b.example/f"},
       true},
      {false, FileReferenceCore::kUploadComplete, 0, {}, false},
  };
  TestManager manager(&platformDialogs, {&alive});
  for (const Case& c : cases) {
    FileReferenceCore* file = core(manager, c.legacy);
    file->targetUrl = "http://b.example/f";
    file->busyOperation = FileReferenceCore::kDownload;
    heard.clear();
    file->dispatchEvent(c.code, c.detail);
    EXPECT_EQ(heard, c.heard) << c.legacy << " " << c.code << " " << c.detail;
    if (!c.legacy)
      EXPECT_EQ(file->busyOperation == FileReferenceCore::kIdle, c.clearsBusy) << c.code << " " << c.detail;
  }
  // Permission is answered during the call; a gone owner hears nothing.
  FileReferenceCore* file = core(manager);
  heard.clear();
  file->requestPermission();
  EXPECT_EQ(heard, std::vector<std::string>{"permissionStatus granted"});
  alive = false;
  file->dispatchEvent(FileReferenceCore::kSelected, 0);
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(FileReferenceTest, OnThisPlatformABrowseEndsAsCancelOnALaterIdleStep) {
  TestManager manager(&platformDialogs, {&alive});
  FileReferenceCore* first = core(manager);
  FileReferenceCore* second = core(manager);
  ASSERT_TRUE(first->beginOperation(FileReferenceCore::kBrowseOrUpload));
  EXPECT_EQ(manager.startBrowse(first, std::nullopt), 1);
  EXPECT_EQ(manager.startBrowse(second, std::nullopt), 0) << "one browse per player, whoever asks";
  EXPECT_EQ(manager.startSave(second, "a.txt", std::make_shared<ByteArray>()), -1);
  manager.poll();
  EXPECT_TRUE(heard.empty()) << "the answer is read on the first idle step";
  manager.poll();
  EXPECT_EQ(heard, std::vector<std::string>{"cancel"});
  EXPECT_EQ(first->busyOperation, FileReferenceCore::kIdle);
  EXPECT_EQ(manager.currentBrowse(), nullptr);

  // A save's target choice is cancelled at once: its worker ends without a file.
  heard.clear();
  auto data = std::make_shared<ByteArray>();
  data->bytes = {1, 2, 3};
  EXPECT_EQ(manager.startSave(first, "a.txt", data), 1);
  manager.poll();
  EXPECT_EQ(heard, std::vector<std::string>{"cancel"});
  EXPECT_TRUE(pollUntil(manager, [&] { return !first->saveRunning(); }));
  EXPECT_EQ(workers.started, 0) << "the worker never opened anything";
}

TEST_F(FileReferenceTest, AChosenFileBecomesTheCoresPathAndTheCoreIsPumped) {
  ChoosingDialogs dialogs((dir / "chosen.txt").string());
  TestManager manager(&dialogs, {&alive});
  FileReferenceCore* file = core(manager);
  ASSERT_EQ(manager.startBrowse(file, buildFileFilters({{true, "Text", "*.txt", std::nullopt}})), 1);
  manager.poll();
  manager.poll();
  EXPECT_EQ(heard, std::vector<std::string>{"select"});
  EXPECT_EQ(std::string(file->path()), (dir / "chosen.txt").string());
  EXPECT_STREQ(file->name(), "chosen.txt");
  EXPECT_EQ(file->fileFlags, 3);
  EXPECT_TRUE(manager.isActive(file));

  // Published progress is reported by the next idle step.
  file->bytesTransferred = 5;
  file->totalBytes = 10;
  file->progressPending = true;
  manager.poll();
  EXPECT_TRUE(heardLast("progress 5/10"));
}

// A core whose owner went while it was active, with a browse open for it, is destroyed by the next idle
// step, and the browse forgets it.
TEST_F(FileReferenceTest, ACoreWhoseOwnerWentIsDestroyedInTheNextPoll) {
  bool otherAlive = true;  // outlives the manager, which asks it once more as it goes
  TestManager manager(&platformDialogs, {&alive, &otherAlive});
  FileReferenceCore* kept =
      manager.newCore(std::make_unique<RecordingOwner>(&heard, false, &otherAlive), &workers);
  FileReferenceCore* gone = core(manager);
  manager.activate(kept);
  manager.activate(gone);
  ASSERT_EQ(manager.startBrowse(gone, std::nullopt), 1);
  alive = false;
  manager.poll();
  EXPECT_EQ(manager.coreCount(), 1u);
  EXPECT_TRUE(manager.isActive(kept));
  ASSERT_NE(manager.currentBrowse(), nullptr);
  EXPECT_EQ(manager.currentBrowse()->target(), nullptr);
  manager.poll();  // the cancel reaches nobody
  EXPECT_TRUE(heard.empty());
}

TEST_F(FileReferenceTest, LoadingMovesTheFileInChunksOfHalfAMebibyte) {
  TestManager manager(&platformDialogs, {&alive});
  std::vector<uint8_t> content(3 * FileReferenceCore::kChunkSize / 2);
  for (size_t i = 0; i < content.size(); i++) content[i] = uint8_t(i * 7);
  std::ofstream(dir / "big.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
  std::ofstream(dir / "empty.bin");

  struct Case {
    const char* file;
    std::vector<std::string> heard;
  };
  const std::string total = std::to_string(content.size());
  for (const Case& c : std::vector<Case>{{"empty.bin", {"open", "complete"}},
                                         {"big.bin",
                                          {"open", "progress 0/" + total, "progress 524288/" + total,
                                           "progress 786432/" + total, "complete"}},
                                         {"missing.bin", {"ioError 2038"}}}) {
    FileReferenceCore* file = core(manager);
    file->setPath(duplicateString((dir / c.file).string().c_str()));
    manager.activate(file);
    heard.clear();
    auto target = std::make_shared<ByteArray>();
    const int before = workers.started;
    ASSERT_TRUE(file->startLoad(target));
    EXPECT_FALSE(file->startLoad(target)) << "one load at a time";
    EXPECT_TRUE(pollUntil(manager, [&] { return heardLast("complete") || heardLast("ioError 2038"); }));
    EXPECT_EQ(heard, c.heard) << c.file;
    EXPECT_TRUE(pollUntil(manager, [&] { return !file->loadRunning(); }));
    EXPECT_EQ(workers.started, before + 1);
    EXPECT_EQ(workers.running, 0) << "the count falls when the worker ends";
    if (std::string(c.file) == "big.bin") {
      EXPECT_EQ(target->bytes, content);
      EXPECT_EQ(target->position, 0u);
      EXPECT_EQ(file->loadStatus(), 2);
    }
  }
}

TEST_F(FileReferenceTest, SavingWritesTheWholeByteArrayOnceTheTargetIsChosen) {
  const fs::path target = dir / "saved.bin";
  ChoosingDialogs dialogs(target.string());
  TestManager manager(&dialogs, {&alive});
  struct Case {
    size_t size;
    std::vector<std::string> heard;
  };
  for (const Case& c : std::vector<Case>{
           {0, {"select", "complete"}},
           {600000, {"select", "open", "progress 524288/600000", "progress 600000/600000", "complete"}}}) {
    FileReferenceCore* file = core(manager);
    heard.clear();
    auto data = std::make_shared<ByteArray>();
    data->bytes.resize(c.size);
    for (size_t i = 0; i < c.size; i++) data->bytes[i] = uint8_t(i * 13);
    data->position = uint32_t(c.size);  // as after writing it: the save still starts at offset 0
    ASSERT_EQ(manager.startSave(file, "saved.bin", data), 1);
    EXPECT_TRUE(pollUntil(manager, [&] { return heardLast("complete"); }));
    EXPECT_EQ(heard, c.heard) << c.size;
    EXPECT_EQ(file->fileFlags, 4);
    EXPECT_TRUE(pollUntil(manager, [&] { return !file->saveRunning(); }));
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, data->bytes) << c.size;
  }
  EXPECT_EQ(workers.running, 0);
}

// The player makes its manager on first use, and its idle step polls it: a browse started there ends as
// "cancel" after two ticks.
TEST(PlayerFileReferences, ThePlayersIdleStepPollsItsManager) {
  PlayerParts parts;
  tarro::testing::TestPlayerWorld world(parts);
  tarro::testing::TestPlayer* p = world.makePlayer();
  p->playing = true;
  std::vector<std::string> heard;
  bool alive = true;
  Workers workers;
  p->enter([&] {
    FileReferenceManager* manager = p->fileReferenceManager();
    EXPECT_EQ(p->fileReferenceManager(), manager) << "made once";
    FileReferenceCore* core =
        manager->newCore(std::make_unique<RecordingOwner>(&heard, false, &alive), &workers);
    EXPECT_EQ(manager->startBrowse(core, std::nullopt), 1);
  });
  p->doPlayTick(false);
  EXPECT_TRUE(heard.empty());
  p->doPlayTick(false);
  EXPECT_EQ(heard, std::vector<std::string>{"cancel"});
  alive = false;  // the core goes with the manager
  tarro::testing::TestPlayerWorld::destroyPlayer(p);
}

// The player's own workers: a load counts itself among the player's running file workers while it runs, and
// starting while the player is paused asks the player's thread for a resume, carried out at its next drain
// of the message queue (never on the worker's thread).
TEST(PlayerFileReferences, APlayersFileWorkerIsCountedAndResumesAPausedPlayer) {
  const fs::path file = fs::temp_directory_path() / ("file-workers-" + std::to_string(getpid()) + ".bin");
  std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
  PlayerParts parts;
  tarro::testing::TestPlayerWorld world(parts);
  tarro::testing::TestPlayer* p = world.makePlayer();
  std::vector<std::string> heard;
  bool alive = true;
  FileReferenceCore* core = nullptr;
  auto target = std::make_shared<ByteArray>();
  p->enter([&] {
    p->pause();
    core = p->fileReferenceManager()->newCore(std::make_unique<RecordingOwner>(&heard, false, &alive));
    core->setPath(duplicateString(file.string().c_str()));
    p->fileReferenceManager()->activate(core);
    ASSERT_TRUE(core->startLoad(target));
  });
  ASSERT_TRUE(p->paused);
  // The worker waits for its first chunk to be taken, so it stays counted until the manager is polled.
  for (int i = 0; i < 1000 && p->runningFileWorkers() == 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(p->runningFileWorkers(), 1);
  EXPECT_TRUE(p->paused) << "the worker does not resume the player itself";
  p->drainAsyncMessages(1000);
  EXPECT_FALSE(p->paused);
  for (int i = 0; i < 1000 && (core->loadRunning() || heard.empty() || heard.back() != "complete"); i++) {
    p->enter([&] { p->fileReferenceManager()->poll(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"open", "progress 0/1000", "progress 1000/1000", "complete"}));
  EXPECT_EQ(target->bytes, std::vector<uint8_t>(1000, 'x')) << "read through the player's file manager";
  EXPECT_EQ(p->runningFileWorkers(), 0);
  alive = false;
  tarro::testing::TestPlayerWorld::destroyPlayer(p);
  fs::remove(file);
}

}  // namespace
}  // namespace coreplayer
