#include "player/core/avm/script_strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "player/core/avm/player_avm_core.h"
#include "tests/player/test_player.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/vm_string.h"

namespace {

using coreplayer::PlayerAvmCore;
using tarro::testing::TestPlayer;
using tarro::testing::TestPlayerWorld;

class ScriptStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player = world.makePlayer();
    player->enter([this] { player->avmCore = std::make_unique<PlayerAvmCore>(player, false); });
    core = static_cast<PlayerAvmCore*>(player->avmCore.get());
  }
  void TearDown() override { TestPlayerWorld::destroyPlayer(player); }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  PlayerAvmCore* core = nullptr;
};

TEST_F(ScriptStringsTest, ScriptStringsBecomeUtf8AndUtf16Copies) {
  player->enter([&] {
    const char16_t units[] = {u'a', 0x00e9, 0xd83d, 0xde00, 0};
    korvex::String* wide = core->newStringUTF16(units, 4);
    const std::string expected = "a\xc3\xa9\xf0\x9f\x98\x80";

    EXPECT_EQ(coreplayer::vexilStringFromScriptString(wide).c_str(), expected);
    coreplayer::VexilString v("old");
    EXPECT_EQ(std::string(coreplayer::assignScriptString(v, nullptr).c_str()), "");
    EXPECT_FALSE(v.isUnset());  // the empty value, not unset
    EXPECT_EQ(coreplayer::vexilStringFromScriptString(core->emptyString()).length(), 0);

    char* dup = coreplayer::duplicateScriptString(wide);
    EXPECT_EQ(std::string(dup), expected);
    QZgc::systemFree(dup);
    EXPECT_EQ(coreplayer::duplicateScriptString(nullptr), nullptr);

    coreplayer::VexilFileString path;
    coreplayer::assignScriptString(path, core->newStringUTF8Cstr("dir/f\xc3\xa9"));
    EXPECT_STREQ(path.utf8(), "dir/f\xc3\xa9");
    EXPECT_TRUE(path.utf8Primary());

    // UTF-16 both ways, from an 8-bit and a 16-bit script string.
    coreplayer::VexilString16 s16 = coreplayer::vexilString16FromScriptString(*player, wide);
    ASSERT_EQ(s16.length(), 4u);
    EXPECT_FALSE(s16.isCodePage());
    EXPECT_EQ(s16.chars()[2], 0xd83d);
    korvex::String* back = coreplayer::newStringFromVexilString16(core, s16);
    EXPECT_TRUE(back->equalsUTF16(units, 4));
    coreplayer::VexilString16 latin =
        coreplayer::vexilString16FromScriptString(*player, core->newStringLatin1("x\xe9"));
    ASSERT_EQ(latin.length(), 2u);
    EXPECT_EQ(latin.chars()[1], 0xe9);
    EXPECT_TRUE(coreplayer::vexilString16FromScriptString(*player, nullptr).isEmpty());
    EXPECT_EQ(coreplayer::newStringFromStringRep16(core, nullptr), core->emptyString());
    // A concatenation is flattened first.
    coreplayer::VexilString16 joined = coreplayer::VexilString16::append(*player, latin, s16);
    EXPECT_EQ(coreplayer::newStringFromStringRep16(core, joined.rep())->length(), 6);
  });
}

}  // namespace
