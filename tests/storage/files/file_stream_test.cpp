// FileStream through its natives over the natives' shared world and a sandbox home of the test's own: the
// synchronous stream's four modes, block buffer, settings, close and full volume; the asynchronous stream's
// events as the player's message queue delivers them, its read-ahead and write-behind queues, its errors and
// the collection of a stream nobody listens to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/files/file_manager.h"
#include "player/core/player/core_player.h"
#include "player/core/util/c_string.h"
#include "player/core/util/code_page.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "storage/files/file_stream.h"
#include "storage/files/file_stream_object.h"
#include "tests/natives/support/natives_world.h"
#include "tests/storage/files/file_events.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

namespace fs = std::filesystem;
namespace nat = scripts_platform::natives;
using coreplayer::FileStreamObject;
using korvex::Atom;

struct StreamParts : coreplayer::PlayerParts {
  StreamParts() {
    home = fs::temp_directory_path() / ("file-stream-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Documents");
  }
  ~StreamParts() override { fs::remove_all(home); }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    auto files = std::make_unique<host::CTFileManager>((home / "Documents").string());
    files->setMinimumFreeBytesForWrites(0);
    return files;
  }
  fs::path home;
};

class FileStreamTest : public NativesWorld {
 protected:
  FileStreamTest() : NativesWorld(parts) {}
  void SetUp() override {
    NativesWorld::SetUp();
    coreplayer::setPrivilegeCheck([](coreplayer::PlayerAvmCore*, const char*) {});
  }
  void TearDown() override {
    coreplayer::setPrivilegeCheck(nullptr);
    NativesWorld::TearDown();
  }
  korvex::String* s(const std::string& text) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
  }
  coreplayer::FileObject* file(const std::string& name, size_t slot = 2) {
    Atom f = construct(platformClass(scripts_platform_ids::kClass_File), {str((parts.home / name).c_str())});
    keep[slot] = object(f);
    return static_cast<coreplayer::FileObject*>(object(f));
  }
  FileStreamObject* stream(size_t slot = 3) {
    Atom f = construct(platformClass(scripts_platform_ids::kClass_FileStream));
    keep[slot] = object(f);
    return static_cast<FileStreamObject*>(object(f));
  }
  FileStreamObject* opened(const std::string& name, const char* mode, size_t slot = 3) {
    FileStreamObject* fs = stream(slot);
    nat::FileStream_open(fs, file(name, slot + 10), mode ? s(mode) : nullptr);
    return fs;
  }
  korvex::ByteArrayObject* bytes(const std::string& content, size_t slot) {
    Atom a = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    keep[slot] = object(a);
    auto* b = static_cast<korvex::ByteArrayObject*>(object(a));
    b->array().write(content.data(), uint32_t(content.size()));
    return b;
  }
  static std::string content(korvex::ByteArrayObject* b) {
    const uint8_t* p = b->array().bytes();
    return p ? std::string(reinterpret_cast<const char*>(p), b->array().length()) : std::string();
  }
  FileStreamObject* openedAsync(const std::string& name, const char* mode, size_t slot = 3) {
    FileStreamObject* fs = stream(slot);
    nat::FileStream_openAsync(fs, file(name, slot + 10), s(mode));
    return fs;
  }
  // A Listener for each type, logged under the type's name.
  void listen(FileStreamObject* f, std::initializer_list<const char*> types, size_t slot = 20) {
    for (const char* type : types) {
      Atom l = newListener(type);
      keep[slot++] = object(l);
      add(f->toAtom(), type, handlerOf(l));
    }
  }
  size_t count(const char* type) const { return countOf(log, type); }
  template <class Done>
  bool pump(Done done) {
    return deliverUntil(player, done);
  }
  void settle() { deliverAWhile(player); }
  void writeFile(const std::string& name, const std::string& content) {
    std::ofstream(parts.home / name, std::ios::binary) << content;
  }
  std::string onDisk(const std::string& name) {
    std::ifstream in(parts.home / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void writeText(FileStreamObject* f, const std::string& text) { nat::FileStream_writeUTFBytes(f, s(text)); }
  std::string readText(FileStreamObject* f, uint32_t n) {
    return text(nat::FileStream_readUTFBytes(f, n)->toAtom());
  }

  StreamParts parts;
};

TEST_F(FileStreamTest, TheModesCreateTruncateAndAppend) {
  run([&] {
    // "append" on a missing file creates it and its parents; the position starts at the end.
    FileStreamObject* a = opened("new/deeper/log.txt", "append");
    EXPECT_EQ(nat::FileStream_get_position(a), 0);
    writeText(a, "one");
    nat::FileStream_close(a);
    a = opened("new/deeper/log.txt", "append", 4);
    EXPECT_EQ(nat::FileStream_get_position(a), 3);
    EXPECT_EQ(errorOf([&] { nat::FileStream_set_position(a, 0); }), 2037);
    writeText(a, "two");
    nat::FileStream_close(a);
    EXPECT_EQ(onDisk("new/deeper/log.txt"), "onetwo");

    // "write" truncates before the first write.
    FileStreamObject* w = opened("new/deeper/log.txt", "write", 5);
    EXPECT_EQ(onDisk("new/deeper/log.txt"), "");
    writeText(w, "x");
    nat::FileStream_close(w);
    EXPECT_EQ(onDisk("new/deeper/log.txt"), "x");

    // "read" (or a null mode) cannot write; a missing file is IOError 3003; other modes are 2004.
    FileStreamObject* r = opened("new/deeper/log.txt", nullptr, 6);
    EXPECT_EQ(readText(r, 1), "x");
    EXPECT_EQ(errorOf([&] { writeText(r, "y"); }), 2029);
    EXPECT_EQ(errorOf([&] { opened("missing.txt", "read", 7); }), 3003);
    EXPECT_EQ(errorOf([&] { opened("a.txt", "readwrite", 7); }), 2004);
    EXPECT_EQ(errorOf([&] { nat::FileStream_open(stream(7), nullptr, s("read")); }), 2007);
    Atom bare = construct(platformClass(scripts_platform_ids::kClass_File));
    keep[8] = object(bare);
    EXPECT_EQ(errorOf([&] {
                nat::FileStream_open(stream(7), static_cast<coreplayer::FileObject*>(object(bare)),
                                     s("read"));
              }),
              2037);
    fs::create_directories(parts.home / "dir");
    EXPECT_EQ(errorOf([&] { opened("dir", "read", 7); }), 3006);
  });
}

TEST_F(FileStreamTest, UpdateReadsAndWritesAtThePosition) {
  run([&] {
    FileStreamObject* u = opened("data.bin", "update");
    writeText(u, "0123456789");
    nat::FileStream_set_position(u, 0);
    EXPECT_EQ(readText(u, 10), "0123456789") << "the pending block is written before the seek";

    // After a few bytes read (the block holds the rest), a write lands at the position.
    nat::FileStream_set_position(u, 0);
    EXPECT_EQ(readText(u, 3), "012");
    writeText(u, "ab");
    nat::FileStream_close(u);
    EXPECT_EQ(onDisk("data.bin"), "012ab56789");

    // Typed values in both byte orders, and more than one block at once.
    FileStreamObject* t = opened("typed.bin", "update", 4);
    nat::FileStream_writeInt(t, 0x01020304);
    nat::FileStream_set_endian(t, s("littleEndian"));
    nat::FileStream_writeInt(t, 0x01020304);
    nat::FileStream_writeDouble(t, 2.5);
    const std::string big(10000, 'z');
    nat::FileStream_writeBytes(t, bytes(big, 5), 0, 0);
    nat::FileStream_set_position(t, 0);
    nat::FileStream_set_endian(t, s("bigEndian"));
    EXPECT_EQ(nat::FileStream_readInt(t), 0x01020304);
    nat::FileStream_set_endian(t, s("littleEndian"));
    EXPECT_EQ(nat::FileStream_readInt(t), 0x01020304);
    EXPECT_EQ(nat::FileStream_readDouble(t), 2.5);
    EXPECT_EQ(nat::FileStream_get_bytesAvailable(t), 10000u);
    korvex::ByteArrayObject* into = bytes("", 6);
    nat::FileStream_readBytes(t, into, 0, 0);
    EXPECT_EQ(content(into), big) << "a length of 0 reads everything available";
    EXPECT_EQ(errorOf([&] { nat::FileStream_readByte(t); }), 2030);
    EXPECT_EQ(nat::FileStream_get_position(t), 10016) << "a failed read does not move";
    nat::FileStream_set_position(t, 4);
    nat::FileStream_truncate(t);
    nat::FileStream_close(t);
    EXPECT_EQ(onDisk("typed.bin"), std::string("\x01\x02\x03\x04", 4));
  });
}

TEST_F(FileStreamTest, SettingsAreChecked) {
  run([&] {
    FileStreamObject* f = stream();
    EXPECT_EQ(nat::FileStream_get_readAhead(f), INFINITY);
    EXPECT_EQ(errorOf([&] { nat::FileStream_set_readAhead(f, -1); }), 2006);
    EXPECT_EQ(errorOf([&] { nat::FileStream_set_readAhead(f, NAN); }), 2006);
    nat::FileStream_set_readAhead(f, 100.7);
    EXPECT_EQ(nat::FileStream_get_readAhead(f), 100);
    nat::FileStream_set_readAhead(f, INFINITY);
    EXPECT_EQ(f->readAhead, -1);
    EXPECT_EQ(nat::FileStream_get_readAhead(f), INFINITY);

    for (const char* bad : {"big", "BIGENDIAN", ""}) {
      EXPECT_EQ(errorOf([&] { nat::FileStream_set_endian(f, s(bad)); }), 2008) << bad;
    }
    EXPECT_EQ(errorOf([&] { nat::FileStream_set_endian(f, nullptr); }), 2007);
    EXPECT_EQ(text(nat::FileStream_get_endian(f)->toAtom()), "bigEndian");
    EXPECT_EQ(errorOf([&] { nat::FileStream_set_objectEncoding(f, 1); }), 2008);
    nat::FileStream_set_objectEncoding(f, 0);
    EXPECT_EQ(nat::FileStream_get_objectEncoding(f), 0u);

    EXPECT_EQ(errorOf([&] { nat::FileStream_get_position(f); }), 2029) << "no stream";
    EXPECT_EQ(errorOf([&] { nat::FileStream_readByte(f); }), 2029);
    nat::FileStream_close(f);  // nothing open: nothing happens

    FileStreamObject* o = opened("s.txt", "update", 4);
    EXPECT_EQ(errorOf([&] { nat::FileStream_set_position(o, -2); }), 2006);
    writeText(o, "kept");
    nat::FileStream_close(o);
    EXPECT_EQ(onDisk("s.txt"), "kept") << "close puts the pending bytes in the file";
    EXPECT_EQ(errorOf([&] { nat::FileStream_readByte(o); }), 2029);
    EXPECT_EQ(errorOf([&] { writeText(o, "x"); }), 2029);
    EXPECT_EQ(errorOf([&] { nat::FileStream_get_position(o); }), 2029);
    nat::FileStream_close(o);  // a second close does nothing
  });
}

// A write the volume refuses is IOError 3004, for a block flushed at once and for one flushed at close; no
// byte is dropped silently.
TEST_F(FileStreamTest, AFullVolumeRefusesWritesWith3004) {
  run([&] {
    FileStreamObject* f = opened("full.bin", "write");
    player->fileManager()->setMinimumFreeBytesForWrites(1e300);
    EXPECT_EQ(errorOf([&] { nat::FileStream_writeBytes(f, bytes(std::string(5000, 'a'), 5), 0, 0); }), 3004);
    writeText(f, "small");
    EXPECT_EQ(errorOf([&] { nat::FileStream_close(f); }), 3004) << "the pending block fails at close";
    EXPECT_EQ(errorOf([&] { writeText(f, "x"); }), 2029) << "closed all the same";
    player->fileManager()->setMinimumFreeBytesForWrites(0);
    EXPECT_EQ(onDisk("full.bin"), "");
  });
}

// Multi-byte text of a named character set goes through the platform's converters of its code page (the
// shell installs ICU's); UTF-8 and an unknown name (the system code page) do not.
TEST_F(FileStreamTest, MultiByteTextOfANamedCharacterSetUsesThePlatformsConverters) {
  static std::vector<int32_t> asked;
  static const coreplayer::CodePageConverters converters = {
      [](const char* bytes, int32_t codePage) {
        asked.push_back(codePage);
        const std::u16string out = u"<" + std::u16string(bytes, bytes + std::strlen(bytes)) + u">";
        auto* units = static_cast<char16_t*>(QZgc::systemAlloc((out.size() + 1) * 2));
        std::copy(out.c_str(), out.c_str() + out.size() + 1, units);
        return units;
      },
      [](const char16_t*, int32_t codePage) {
        asked.push_back(codePage);
        return coreplayer::duplicateString("SJ");
      }};
  asked.clear();
  coreplayer::setCodePageConverters(&converters);
  run([&] {
    FileStreamObject* f = opened("mb.bin", "update");
    nat::FileStream_writeMultiByte(f, s("\u3042"), s("Shift_JIS"));
    nat::FileStream_writeMultiByte(f, s("\u00e9"), s("utf-8"));
    nat::FileStream_writeMultiByte(f, s("A"), s("no-such-set"));
    nat::FileStream_set_position(f, 0);
    EXPECT_EQ(text(nat::FileStream_readMultiByte(f, 2, s("shift_jis"))->toAtom()), "<SJ>");
    EXPECT_EQ(text(nat::FileStream_readMultiByte(f, 3, s("UTF-8"))->toAtom()), "\u00e9A");
    nat::FileStream_close(f);
  });
  coreplayer::setCodePageConverters(nullptr);
  EXPECT_EQ(asked, (std::vector<int32_t>{932, 932}));
  EXPECT_EQ(onDisk("mb.bin"),
            "SJ\xc3\xa9"
            "A");
}

// ---- the asynchronous stream

TEST_F(FileStreamTest, AsyncOpenOfAMissingFileGivesOneIOErrorAndNoClose) {
  FileStreamObject* f = nullptr;
  run([&] {
    f = openedAsync("missing.bin", "read");
    listen(f, {"ioError", "close", "complete"});
    actions["ioError"] = [&](coreplayer::EventObject* e) {
      EXPECT_EQ(number(get(e->toAtom(), "errorID")), 3003);
    };
  });
  ASSERT_TRUE(pump([&] { return count("ioError") > 0; }));
  settle();
  EXPECT_EQ(count("ioError"), 1u);
  EXPECT_EQ(count("close") + count("complete"), 0u);
  run([&] {
    EXPECT_EQ(errorOf([&] { nat::FileStream_get_bytesAvailable(f); }), 2029) << "the stream let go";
  });
}

TEST_F(FileStreamTest, AsyncReadOfAnEightByteFileEndsWithProgressEightOfEightThenComplete) {
  writeFile("eight.bin", "ABCDEFGH");
  std::vector<std::pair<double, double>> progress;
  std::string read;
  FileStreamObject* f = nullptr;
  run([&] {
    f = openedAsync("eight.bin", "read");
    listen(f, {"progress", "complete", "close", "ioError"});
    actions["progress"] = [&](coreplayer::EventObject* e) {
      progress.emplace_back(number(get(e->toAtom(), "bytesLoaded")), number(get(e->toAtom(), "bytesTotal")));
    };
    actions["complete"] = [&](coreplayer::EventObject*) {
      read = readText(f, nat::FileStream_get_bytesAvailable(f));
      nat::FileStream_close(f);
    };
  });
  ASSERT_TRUE(pump([&] { return count("close") > 0; }));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<double, double>(8, 8)));
  EXPECT_EQ(count("complete"), 1u);
  EXPECT_EQ(count("ioError"), 0u);
  EXPECT_EQ(read, "ABCDEFGH");
  EXPECT_EQ(log.front().type, "progress");
  EXPECT_EQ(log.back().type, "close");
}

// Reads come from what the thread has queued, limited by readAhead: more than that is 2030 even though the
// file holds it. Moving forward inside the queue drops the bytes between, with a "progress".
TEST_F(FileStreamTest, AsyncReadsServeTheQueueAndMovingForwardDropsQueuedBytes) {
  std::string big;
  for (int i = 0; i < 20000; i++) big += char('a' + i % 26);
  writeFile("big.bin", big);
  FileStreamObject* f = nullptr;
  run([&] {
    f = stream();
    nat::FileStream_set_readAhead(f, 100);
    nat::FileStream_openAsync(f, file("big.bin"), s("read"));
    listen(f, {"progress", "complete"});
  });
  ASSERT_TRUE(pump([&] { return count("progress") > 0; }));
  run([&] {
    const uint32_t queued = nat::FileStream_get_bytesAvailable(f);
    EXPECT_GE(queued, 100u);
    EXPECT_LE(queued, 8192u) << "one block past the limit at most";
    EXPECT_EQ(errorOf([&] { nat::FileStream_readBytes(f, bytes("", 5), 0, queued + 1); }), 2030);
    EXPECT_EQ(readText(f, 3), "abc");
    EXPECT_EQ(errorOf([&] { nat::FileStream_set_position(f, -1); }), 2006);
    log.clear();
    nat::FileStream_set_position(f, 40);
    EXPECT_EQ(nat::FileStream_get_bytesAvailable(f), queued - 40);
  });
  ASSERT_TRUE(pump([&] { return count("progress") > 0; }));
  run([&] {
    EXPECT_EQ(readText(f, 2), big.substr(40, 2));
    // Back to the start: the queue is dropped and read again from there.
    nat::FileStream_set_readAhead(f, INFINITY);
    nat::FileStream_set_position(f, 0);
  });
  ASSERT_TRUE(pump([&] { return count("complete") > 0; }));
  run([&] {
    EXPECT_EQ(nat::FileStream_get_bytesAvailable(f), big.size());
    EXPECT_EQ(readText(f, uint32_t(big.size())), big);
  });
}

TEST_F(FileStreamTest, AsyncCloseAfterWritesPutsEveryByteInTheFileBeforeClose) {
  std::vector<double> pending;
  std::string atClose;
  std::string expected;
  run([&] {
    FileStreamObject* f = openedAsync("out/written.bin", "write");
    listen(f, {"outputProgress", "close", "ioError"});
    actions["outputProgress"] = [&](coreplayer::EventObject* e) {
      pending.push_back(number(get(e->toAtom(), "bytesPending")));
    };
    actions["close"] = [&](coreplayer::EventObject*) { atClose = onDisk("out/written.bin"); };
    for (int i = 0; i < 6; i++) {
      const std::string piece(30000 + i, char('0' + i));
      writeText(f, piece);
      expected += piece;
    }
    nat::FileStream_close(f);
    EXPECT_EQ(errorOf([&] { writeText(f, "late"); }), 2029);
  });
  ASSERT_TRUE(pump([&] { return count("close") > 0; }));
  EXPECT_EQ(atClose, expected);
  EXPECT_EQ(count("ioError"), 0u);
  ASSERT_FALSE(pending.empty());
  EXPECT_TRUE(std::is_sorted(pending.rbegin(), pending.rend())) << "bytes pending only fall";
  EXPECT_EQ(pending.back(), 0);
}

TEST_F(FileStreamTest, AsyncUpdateAndAppendKeepTheirPositionsAndTruncate) {
  writeFile("u.bin", "0123456789");
  // Two streams each run on a thread of their own: the update opens once the append's "close" said its
  // bytes are in the file.
  run([&] {
    FileStreamObject* a = openedAsync("u.bin", "append");
    listen(a, {"close"});
    EXPECT_EQ(errorOf([&] { nat::FileStream_set_position(a, 0); }), 2037);
    writeText(a, "AB");
    nat::FileStream_close(a);
  });
  ASSERT_TRUE(pump([&] { return count("close") > 0; }));
  EXPECT_EQ(onDisk("u.bin"), "0123456789AB");
  run([&] {
    FileStreamObject* u = openedAsync("u.bin", "update", 4);
    listen(u, {"close"}, 21);
    writeText(u, "xy");
    nat::FileStream_set_position(u, 5);
    nat::FileStream_truncate(u);
    nat::FileStream_close(u);
  });
  ASSERT_TRUE(pump([&] { return count("close") > 1; }));
  EXPECT_EQ(onDisk("u.bin"), "xy234") << "the update's writes, then its truncation";
}

// A refused write ends the stream with "ioError" 3004 and no "close", for the free-space rule and for a
// volume that fills up under the write; nothing is reported as written.
struct FullDisk : host::FileCalls {
  ssize_t write(int, const void*, size_t) override {
    errno = ENOSPC;
    return -1;
  }
};

TEST_F(FileStreamTest, AsyncWritesOnAFullVolumeEndWithIOError3004) {
  for (bool injected : {false, true}) {
    SCOPED_TRACE(injected ? "ENOSPC" : "free-space rule");
    log.clear();
    if (injected)
      player->fileManager()->useFileCalls(std::make_shared<FullDisk>());
    else
      player->fileManager()->setMinimumFreeBytesForWrites(1e300);
    std::vector<double> errors;
    run([&] {
      FileStreamObject* f = openedAsync("full.bin", "write");
      listen(f, {"ioError", "close"});
      actions["ioError"] = [&](coreplayer::EventObject* e) {
        errors.push_back(number(get(e->toAtom(), "errorID")));
      };
      writeText(f, "refused");
      nat::FileStream_close(f);
    });
    ASSERT_TRUE(pump([&] { return count("ioError") > 0; }));
    settle();
    player->fileManager()->setMinimumFreeBytesForWrites(0);
    player->fileManager()->useFileCalls(host::posixFileCalls());
    EXPECT_EQ(errors, (std::vector<double>{3004}));
    EXPECT_EQ(count("close"), 0u);
    EXPECT_EQ(onDisk("full.bin"), "");
  }
}

// The stream holds its object while a listener still waits for an event, and lets go once its work is
// done: an object nobody references or listens to is then collected.
TEST_F(FileStreamTest, AsyncStreamsHoldTheirObjectOnlyWhileEventsAreDue) {
  writeFile("eight.bin", "ABCDEFGH");
  QZgc::GCWeakRef* listened = nullptr;
  QZgc::GCWeakRef* unlistened = nullptr;
  run([&] {
    FileStreamObject* a = openedAsync("eight.bin", "read", 3);
    listen(a, {"complete"});
    listened = player->gc->getWeakRef(a);
    unlistened = player->gc->getWeakRef(openedAsync("eight.bin", "read", 4));
    // The references are collected objects themselves (holding no pointers).
    keep[6] = listened;
    keep[7] = unlistened;
    keep[3] = keep[4] = nullptr;
  });

  ASSERT_TRUE(pump([&] {
    run([&] { collect(); });
    return count("complete") > 0;
  })) << "the listened stream lived until its complete";
  EXPECT_TRUE(pump([&] {
    run([&] { collect(); });
    return !unlistened->get();
  }));
  EXPECT_TRUE(pump([&] {
    run([&] { collect(); });
    return !listened->get();
  }));
}

// Paths and privileges: the mode's access rule is applied before any thread starts.
TEST_F(FileStreamTest, AsyncOpenAppliesTheAccessRulesFirst) {
  coreplayer::setPrivilegeCheck([](coreplayer::PlayerAvmCore* core, const char* privilege) {
    if (std::string(privilege) == coreplayer::privilege::kFileWrite)
      core->toplevel()->throwError(korvex::kSecurityErrorClass, 3001, core->newStringLatin1(privilege));
  });
  run([&] { EXPECT_EQ(errorOf([&] { openedAsync("denied/x.bin", "write"); }), 3001); });
  settle();
  EXPECT_FALSE(fs::exists(parts.home / "denied"));
}

}  // namespace
}  // namespace natives_testing
