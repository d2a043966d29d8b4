// Clipboard's natives over the platform clipboard, as code of movies at different URLs: the general
// clipboard read only while a paste is handled (or by application content), written only during a user's
// action, every rule checked before the arguments and before any change; a script's own clipboard exempt;
// the general clipboard's one object per toplevel.
#include <string>

#include "natives/display/bitmap_objects.h"
#include "natives/events/clipboard_object.h"
#include "natives/instance_glue.h"
#include "platform/host/ui/pasteboard.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/net/net_natives_world.h"
#include "vm/core/method_env.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::ClipboardObject;
using host::ui::Pasteboard;

constexpr const char* kRemoteMovie = "http://a.example/a.swf";
constexpr const char* kApplicationMovie = "app:/a.swf";

class ClipboardNativesTest : public NetNativesWorld {
 protected:
  void SetUp() override {
    NetNativesWorld::SetUp();
    Pasteboard::general()->setString("on the board");
    run([&] { keep[9] = clipboardClass = classNamed("vexil.desktop::Clipboard"); });
  }
  void TearDown() override {
    run([&] {
      player->userGesture = false;
      player->clipboardAccessUntil = -1;
    });
    NetNativesWorld::TearDown();
    Pasteboard::general()->clearContents();
  }
  // A member of the clipboard by dispatch id.
  Atom member(Atom clipboard, uint32_t dispatchId, std::initializer_list<Atom> args = {}) {
    QZgc::AllocaArray<Atom> argv(core->gc(), {clipboard}, args);
    return object(clipboard)->vtable()->method(dispatchId)->coerceEnter(int32_t(args.size()), argv.data());
  }
  Atom general() {
    return member(clipboardClass->toAtom(), ids::kDisp_Clipboard_static_get_generalClipboard);
  }
  // A clipboard made as the constructor makes one (kept in keep[slot]).
  Atom ownClipboard(size_t slot) {
    keep[slot] = korvex::createInstanceOf<ClipboardObject>(clipboardClass);
    return static_cast<korvex::ScriptObject*>(keep[slot])->toAtom();
  }
  // The error id of the work, -1 for none.
  int32_t errorIn(const std::function<void()>& work) { return errorOf(work); }
  std::string board() { return Pasteboard::general()->string().value_or("(none)"); }

  korvex::ClassClosure* clipboardClass = nullptr;
};

TEST_F(ClipboardNativesTest, TheGeneralClipboardIsReadWhileAPasteIsHandledOrByApplicationContent) {
  as(kRemoteMovie, [&] {
    const Atom clipboard = general();
    EXPECT_EQ(errorIn([&] { member(clipboard, ids::kDisp_Clipboard_private_getString); }), 2179);
    EXPECT_EQ(errorIn([&] { member(clipboard, ids::kDisp_Clipboard_private_getHTML); }), 2179);
    player->clipboardAccessUntil =
        int64_t(player->currentTimeMs()) + coreplayer::CorePlayer::kClipboardWindowMs;
    EXPECT_EQ(text(member(clipboard, ids::kDisp_Clipboard_private_getString)), "on the board");
    player->clipboardAccessUntil = -1;
  });
  as(kApplicationMovie,
     [&] { EXPECT_EQ(text(member(general(), ids::kDisp_Clipboard_private_getString)), "on the board"); });
}

TEST_F(ClipboardNativesTest, TheGeneralClipboardIsWrittenDuringAUsersActionOrByApplicationContent) {
  struct Case {
    const char* url;
    bool userAction;
    int32_t error;
    const char* board;
  };
  const Case cases[] = {
      {kRemoteMovie, false, 2191, "on the board"},
      {kRemoteMovie, true, -1, "written"},
      {kApplicationMovie, false, -1, "written"},
  };
  for (const Case& c : cases) {
    Pasteboard::general()->setString("on the board");
    as(c.url, [&] {
      player->userGesture = c.userAction;
      EXPECT_EQ(errorIn([&] { member(general(), ids::kDisp_Clipboard_private_putString, {str("written")}); }),
                c.error)
          << c.url << " " << c.userAction;
      EXPECT_EQ(board(), c.board);
      player->userGesture = false;
    });
  }
}

TEST_F(ClipboardNativesTest, TheRuleComesBeforeTheArgumentsAndBeforeAnyChange) {
  as(kRemoteMovie, [&] {
    const Atom clipboard = general();
    EXPECT_EQ(errorIn([&] {
                member(clipboard, ids::kDisp_Clipboard_private_putString, {korvex::kNullObjectAtom});
              }),
              2191);
    EXPECT_EQ(errorIn([&] { member(clipboard, ids::kDisp_Clipboard_clear); }), 2191);
    EXPECT_EQ(board(), "on the board");
    player->userGesture = true;
    EXPECT_EQ(errorIn([&] {
                member(clipboard, ids::kDisp_Clipboard_private_putString, {korvex::kNullObjectAtom});
              }),
              2007);
    // A bitmap without its pixel store (as a disposed one is) passes the rule and then fails as invalid.
    keep[10] =
        korvex::createInstanceOf<coreplayer::BitmapDataObject>(classNamed("vexil.display::BitmapData"));
    const Atom bitmap = static_cast<korvex::ScriptObject*>(keep[10])->toAtom();
    EXPECT_EQ(errorIn([&] { member(clipboard, ids::kDisp_Clipboard_private_putBitmapData, {bitmap}); }),
              2015);
    player->userGesture = false;
    EXPECT_EQ(errorIn([&] { member(clipboard, ids::kDisp_Clipboard_private_putBitmapData, {bitmap}); }),
              2191);
    EXPECT_EQ(board(), "on the board");
  });
}

TEST_F(ClipboardNativesTest, AClipboardOfTheScriptsOwnIsReadAndWrittenAnywhere) {
  as(kRemoteMovie, [&] {
    const Atom own = ownClipboard(11);
    member(own, ids::kDisp_Clipboard_private_putString, {str("mine")});
    EXPECT_EQ(text(member(own, ids::kDisp_Clipboard_private_getString)), "mine");
    EXPECT_EQ(board(), "on the board") << "its own pasteboard";
    EXPECT_EQ(korvex::AvmCore::toInt32(member(own, ids::kDisp_Clipboard_get_swfVersion)), 10)
        << "the version of the content that made it";
  });
}

TEST_F(ClipboardNativesTest, ClearDuringThePlatformsOwnCallbackDoesNothing) {
  as(kApplicationMovie, [&] {
    const Atom clipboard = general();
    auto* peer = static_cast<ClipboardObject*>(object(clipboard))->peer();
    ASSERT_NE(peer, nullptr);
    peer->inCallback = true;
    member(clipboard, ids::kDisp_Clipboard_clear);
    EXPECT_EQ(board(), "on the board");
    peer->inCallback = false;
    member(clipboard, ids::kDisp_Clipboard_clear);
    EXPECT_EQ(board(), "");
  });
}

TEST_F(ClipboardNativesTest, TheGeneralClipboardIsOneObject) {
  as(kRemoteMovie, [&] {
    const Atom first = general();
    EXPECT_EQ(general(), first);
    EXPECT_EQ(static_cast<ClipboardObject*>(object(first))->peer()->kind(),
              coreplayer::ClipboardPeer::kGeneral);
    EXPECT_NE(ownClipboard(11), first);
  });
}

}  // namespace
}  // namespace natives_testing
