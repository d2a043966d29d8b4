// The input script's grammar: each good line gives its event, each bad line its exact message, and the
// caps hold.
#include "platform/host/drivers/input_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace host::drivers {
namespace {

using Kind = ScriptEvent::Kind;

struct GoodLine {
  const char* text;
  uint64_t frame;
  Kind kind;
  PointerPhase phase;
  int finger;
  double x;
  double y;
  bool keyDown;
  int keyCode;
};

TEST(InputScriptLines, EachGoodLineGivesItsEvent) {
  // Touch lines other than down are preceded by a down of their finger in the script under test.
  const GoodLine cases[] = {
      {"@0 down 1 10 20", 0, Kind::kPointer, PointerPhase::kBegan, 1, 10, 20, false, 0},
      {"@3 move 1 10.5 -2.25", 3, Kind::kPointer, PointerPhase::kMoved, 1, 10.5, -2.25, false, 0},
      {"@3 up 1 +.5 7.", 3, Kind::kPointer, PointerPhase::kEnded, 1, 0.5, 7, false, 0},
      {"@12 cancel 1 0 0", 12, Kind::kPointer, PointerPhase::kCancelled, 1, 0, 0, false, 0},
      {"@4\tdown   20  100000 -100000  ", 4, Kind::kPointer, PointerPhase::kBegan, 20, 100000, -100000, false,
       0},
      {"@7 key down 4", 7, Kind::kKey, PointerPhase::kBegan, 0, 0, 0, true, 4},
      {"@7 key up 65535", 7, Kind::kKey, PointerPhase::kBegan, 0, 0, 0, false, 65535},
      {"@100000000 terminate", 100000000, Kind::kTerminate, PointerPhase::kBegan, 0, 0, 0, false, 0},
      {"@9 resign", 9, Kind::kSystem, PointerPhase::kBegan, 0, 0, 0, false, 0},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    bool needsDown = text.find(" move ") != std::string::npos || text.find(" up 1") != std::string::npos ||
                     text.find(" cancel ") != std::string::npos;
    if (needsDown) text = "@0 down 1 0 0\n" + text;
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.parse(text, &error)) << error;
    ASSERT_EQ(script.events().size(), needsDown ? 2u : 1u);
    const ScriptEvent& e = script.events().back();
    EXPECT_EQ(e.frame, c.frame);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.line, needsDown ? 2 : 1);
    if (c.kind == Kind::kPointer) {
      EXPECT_EQ(e.phase, c.phase);
      EXPECT_EQ(e.finger, c.finger);
      EXPECT_DOUBLE_EQ(e.x, c.x);
      EXPECT_DOUBLE_EQ(e.y, c.y);
    }
    if (c.kind == Kind::kKey) {
      EXPECT_EQ(e.keyDown, c.keyDown);
      EXPECT_EQ(e.keyCode, c.keyCode);
    }
  }
}

TEST(InputScriptLines, TheSystemVerbsGiveTheirEvents) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.parse(
      "@1 resign\n@2 background\n@3 foreground\n@4 active\n@5 memory-warning\n@6 network-change\n", &error))
      << error;
  ASSERT_EQ(script.events().size(), 6u);
  const SystemEvent expected[] = {SystemEvent::kResign,        SystemEvent::kBackground,
                                  SystemEvent::kForeground,    SystemEvent::kActive,
                                  SystemEvent::kMemoryWarning, SystemEvent::kNetworkChange};
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(script.events()[i].kind, ScriptEvent::Kind::kSystem);
    EXPECT_EQ(script.events()[i].system, expected[i]);
  }
  ASSERT_TRUE(script.parse("@1 open-url game://a/b com.x.other\n@2 open-url game://c\n", &error)) << error;
  EXPECT_EQ(script.events()[0].system, SystemEvent::kOpenUrl);
  EXPECT_EQ(script.events()[0].url, "game://a/b");
  EXPECT_EQ(script.events()[0].source, "com.x.other");
  EXPECT_EQ(script.events()[1].source, "");
  EXPECT_FALSE(script.parse("@1 open-url", &error));
  EXPECT_EQ(error, "input script line 1: open-url needs <url>");
  EXPECT_FALSE(script.parse("@1 resign now", &error));
  EXPECT_EQ(error, "input script line 1: unexpected 'now' after the event");
  EXPECT_FALSE(script.parse("@1 Resign", &error));
  EXPECT_EQ(error, "input script line 1: unknown verb 'Resign'");
}

TEST(InputScriptLines, RotateNamesTheDeviceOrientation) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(
      script.parse("@1 rotate portrait\n@2 rotate upside-down\n@3 rotate landscape-left\n"
                   "@4 rotate landscape-right\n@5 rotate face-up\n@6 rotate face-down\n",
                   &error))
      << error;
  ASSERT_EQ(script.events().size(), 6u);
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(script.events()[i].kind, ScriptEvent::Kind::kSystem);
    EXPECT_EQ(script.events()[i].system, SystemEvent::kRotate);
    EXPECT_EQ(script.events()[i].orientation, int(i) + 1);
  }
  EXPECT_FALSE(script.parse("@1 rotate", &error));
  EXPECT_EQ(error, "input script line 1: rotate needs a device orientation");
  EXPECT_FALSE(script.parse("@1 rotate 3", &error));
  EXPECT_EQ(error, "input script line 1: bad device orientation '3'");
  EXPECT_FALSE(script.parse("@1 rotate portrait twice", &error));
  EXPECT_EQ(error, "input script line 1: unexpected 'twice' after the event");
}

TEST(InputScriptLines, SensorsNameTheirReplayFile) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.parse("@0 sensors motion.txt\n", &error)) << error;
  EXPECT_EQ(script.events()[0].system, SystemEvent::kSensors);
  EXPECT_EQ(script.events()[0].url, "motion.txt");
  EXPECT_FALSE(script.parse("@1 sensors", &error));
  EXPECT_EQ(error, "input script line 1: sensors needs <file>");
  EXPECT_FALSE(script.parse("@1 sensors a b", &error));
  EXPECT_EQ(error, "input script line 1: unexpected 'b' after the event");
}

TEST(InputScriptLines, ProximityAndOpenFileTakeTheirArgument) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.parse("@1 proximity covered\n@2 proximity uncovered\n", &error)) << error;
  ASSERT_EQ(script.events().size(), 2u);
  EXPECT_EQ(script.events()[0].system, SystemEvent::kProximity);
  EXPECT_TRUE(script.events()[0].covered);
  EXPECT_EQ(script.events()[1].system, SystemEvent::kProximity);
  EXPECT_FALSE(script.events()[1].covered);
  for (const char* bad : {"@1 proximity", "@1 proximity near"}) {
    EXPECT_FALSE(script.parse(bad, &error)) << bad;
    EXPECT_EQ(error, "input script line 1: proximity needs covered or uncovered");
  }
  ASSERT_TRUE(script.parse("@1 open-file /docs/a.txt\n", &error)) << error;
  EXPECT_EQ(script.events()[0].system, SystemEvent::kOpenFile);
  EXPECT_EQ(script.events()[0].url, "/docs/a.txt");
  EXPECT_FALSE(script.parse("@1 open-file", &error));
  EXPECT_EQ(error, "input script line 1: open-file needs <path>");
  EXPECT_FALSE(script.parse("@1 proximity covered again", &error));
  EXPECT_EQ(error, "input script line 1: unexpected 'again' after the event");
}

TEST(InputScriptLines, EachBadLineFailsWithItsMessage) {
  struct BadScript {
    const char* text;
    const char* message;
  };
  const BadScript cases[] = {
      {"down 1 2 3", "input script line 1: expected @<frame> at the start, found 'down'"},
      {"@ down 1 2 3", "input script line 1: bad frame '@' (0 to 100000000)"},
      {"@-1 down 1 2 3", "input script line 1: bad frame '@-1' (0 to 100000000)"},
      {"@1.5 down 1 2 3", "input script line 1: bad frame '@1.5' (0 to 100000000)"},
      {"@100000001 terminate", "input script line 1: bad frame '@100000001' (0 to 100000000)"},
      {"@99999999999999999999999 terminate",
       "input script line 1: bad frame '@99999999999999999999999' (0 to 100000000)"},
      {"@5 terminate\n@4 terminate", "input script line 2: frame 4 comes after frame 5"},
      {"@5", "input script line 1: missing verb after @5"},
      {"@5 tap 1 2 3", "input script line 1: unknown verb 'tap'"},
      {"@5 DOWN 1 2 3", "input script line 1: unknown verb 'DOWN'"},
      {"@5 down 1 2", "input script line 1: down needs <finger> <x> <y>"},
      {"@5 down 0 2 3", "input script line 1: bad finger '0' (1 to 20)"},
      {"@5 down 21 2 3", "input script line 1: bad finger '21' (1 to 20)"},
      {"@5 down x 2 3", "input script line 1: bad finger 'x' (1 to 20)"},
      {"@5 down 1 1e3 3", "input script line 1: bad x '1e3'"},
      {"@5 down 1 inf 3", "input script line 1: bad x 'inf'"},
      {"@5 down 1 0x10 3", "input script line 1: bad x '0x10'"},
      {"@5 down 1 . 3", "input script line 1: bad x '.'"},
      {"@5 down 1 -- 3", "input script line 1: bad x '--'"},
      {"@5 down 1 100000.5 3", "input script line 1: bad x '100000.5'"},
      {"@5 down 1 2 nan", "input script line 1: bad y 'nan'"},
      {"@5 down 1 2 3 4", "input script line 1: unexpected '4' after the event"},
      {"@5 down 1 2 3\n@5 down 1 2 3", "input script line 2: finger 1 is already down"},
      {"@5 move 2 2 3", "input script line 1: finger 2 is not down"},
      {"@5 down 2 0 0\n@6 up 2 0 0\n@7 cancel 2 0 0", "input script line 3: finger 2 is not down"},
      {"@5 key press 4", "input script line 1: key needs down or up and a code"},
      {"@5 key down", "input script line 1: key needs down or up and a code"},
      {"@5 key down 65536", "input script line 1: bad key code '65536' (0 to 65535)"},
      {"@5 key down -1", "input script line 1: bad key code '-1' (0 to 65535)"},
      {"@5 terminate now", "input script line 1: unexpected 'now' after the event"},
      {"# header\n\n   \n@1 terminate\n@1 bogus", "input script line 5: unknown verb 'bogus'"},
      {"@1 terminate\r\n@0 terminate\r\n", "input script line 2: frame 0 comes after frame 1"},
      {"@1 t\x01rminate", "input script line 1: unknown verb 't?rminate'"},
      {"@1 abcdefghijklmnopqrstuvwxyz", "input script line 1: unknown verb 'abcdefghijklmnopqrstuvwx...'"},
  };
  for (const BadScript& c : cases) {
    SCOPED_TRACE(c.text);
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.parse(c.text, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(script.empty());
  }
}

TEST(InputScriptLines, CommentsBlankLinesAndLineEndsAreSkippedAndLinesCountedFromOne) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.parse("# a tap\r\n\n  # indented comment\n@2 down 1 5 5\r\n\t\n@2 up 1 5 5", &error))
      << error;
  ASSERT_EQ(script.events().size(), 2u);
  EXPECT_EQ(script.events()[0].line, 4);
  EXPECT_EQ(script.events()[1].line, 6);
  EXPECT_TRUE(script.parse("", &error));
  EXPECT_TRUE(script.empty());
}

TEST(InputScriptCaps, LongLinesAndTooManyEventsFail) {
  InputScript script;
  std::string error;
  std::string longLine = "@1 terminate" + std::string(InputScript::kMaxLineLength, ' ');
  EXPECT_FALSE(script.parse("@0 terminate\n" + longLine, &error));
  EXPECT_EQ(error, "input script line 2: longer than 256 characters");
  // A long comment is as long as any other line.
  EXPECT_FALSE(script.parse("#" + std::string(300, 'x'), &error));

  std::string many;
  for (size_t i = 0; i < InputScript::kMaxEvents; ++i) many += "@1 key down 4\n";
  ASSERT_TRUE(script.parse(many, &error)) << error;
  EXPECT_EQ(script.events().size(), InputScript::kMaxEvents);
  EXPECT_FALSE(script.parse(many + "@1 terminate\n", &error));
  EXPECT_EQ(error, "input script line 100001: more than 100000 events");
  EXPECT_TRUE(script.empty());
}

TEST(InputScriptFiles, LoadReadsAFileAndRefusesMissingAndOversizedOnes) {
  std::string path = ::testing::TempDir() + "input_script_test.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("@1 down 1 2 3\n@2 up 1 2 3\n@3 terminate\n", f);
  std::fclose(f);
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.load(path, &error)) << error;
  EXPECT_EQ(script.events().size(), 3u);

  EXPECT_FALSE(script.load(path + ".missing", &error));
  EXPECT_EQ(error, "input script: cannot read " + path + ".missing");

  f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string block(1 << 20, '\n');
  for (int i = 0; i < 5; ++i) std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
  EXPECT_FALSE(script.load(path, &error));
  EXPECT_EQ(error, "input script: " + path + " is larger than 4 MiB");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace host::drivers
