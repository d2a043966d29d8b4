// getEventData: payloads parked on a context become the extension's script events, with the value objects
// of the extension's classes, and are given back.
#include <gtest/gtest.h>

#include <cmath>

#include "extensions/gamecenter/native/controller.h"
#include "extensions/gamecenter/native/event_data.h"
#include "extensions/gamecenter/native/extension.h"
#include "tests/extensions/gamecenter/gamecenter_world.h"

namespace gamecenter_testing {
namespace {

namespace gc = host::gamecenter;

class ConversionTest : public GameCenterWorld {
 protected:
  void SetUp() override {
    GameCenterWorld::SetUp();
    run([&] { context = create(gamecenter::kControllerType, 2); });
    ASSERT_NE(context, nullptr);
  }
  VREContext ctx() const { return context->nativeContext; }
  void park(const char* code, void* payload) {
    VREDispatchStatusEventAsyncWithData(ctx(), reinterpret_cast<const uint8_t*>(code),
                                        reinterpret_cast<const uint8_t*>("OK"), payload);
  }
  // getEventData(code, "OK") on the context, kept in keep[6].
  Atom take(const char* code) {
    Atom out = call(context, "getEventData", {str(code), str("OK")});
    keep[6] = korvex::isObject(out) ? object(out) : nullptr;
    return out;
  }
  std::string typeOf(Atom event) { return text(get(event, "type")); }

  coreplayer::ExtensionContextObject* context = nullptr;
};

TEST_F(ConversionTest, PlayersArriveInThePlatformsOrder) {
  park("friendListLoaded",
       gamecenter::payloadOf(arrayOf({platformPlayer("G:1", "One", true), platformPlayer("G:2", "Two"),
                                      platformPlayer("G:3", "Three")})
                                 .get()));
  run([&] {
    Atom event = take("friendListLoaded");
    EXPECT_EQ(typeOf(event), "friendListLoaded");
    Atom list = get(event, "friendList");
    ASSERT_EQ(korvex::AvmCore::toInt32(get(list, "length")), 3);
    const char* ids[] = {"G:1", "G:2", "G:3"};
    for (int i = 0; i < 3; ++i) {
      Atom p = get(list, std::to_string(i).c_str());
      EXPECT_EQ(text(get(p, "id")), ids[i]);
    }
    EXPECT_EQ(text(get(get(list, "0"), "alias")), "One");
    EXPECT_EQ(get(get(list, "0"), "isFriend"), korvex::kTrueAtom);
    // Taken once: the next read finds nothing and gives an empty list.
    Atom again = take("friendListLoaded");
    EXPECT_EQ(korvex::AvmCore::toInt32(get(get(again, "friendList"), "length")), 0);
  });
}

TEST_F(ConversionTest, ScoresKeepTheirLow32BitsAndPairWithTheirPlayers) {
  auto score = [](int64_t value, const char* player) {
    auto* s = new gc::Score();
    s->value = value;
    s->formattedValue = std::to_string(value);
    s->context = (uint64_t{1} << 32) + 9;
    s->rank = 2;
    s->date = 1500000000.25;
    s->playerID = player;
    return s;
  };
  gc::Ref<gc::Array> scores = arrayOf({score((int64_t{1} << 33) + 5, "G:1"), score(-7, "G:2")});
  gc::Ref<gc::Array> players = arrayOf({platformPlayer("G:1", "One"), platformPlayer("G:2", "Two")});
  park("scoresLoaded", new gamecenter::PayloadPair{gamecenter::payloadOf(scores.get()),
                                                   gamecenter::payloadOf(players.get())});
  run([&] {
    Atom event = take("scoresLoaded");
    EXPECT_EQ(get(event, "leaderboardCategories"), kNull);
    Atom list = get(event, "scores");
    ASSERT_EQ(korvex::AvmCore::toInt32(get(list, "length")), 2);
    Atom first = get(list, "0");
    EXPECT_EQ(korvex::AvmCore::toInt32(get(first, "value")), 5);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(first, "context")), 9);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(first, "rank")), 2);
    EXPECT_EQ(text(call(get(first, "dateReported"), "getTime")), "1500000000250");
    EXPECT_EQ(text(get(get(first, "player"), "id")), "G:1");
    Atom second = get(list, "1");
    EXPECT_EQ(korvex::AvmCore::toInt32(get(second, "value")), -7);
    EXPECT_EQ(text(get(get(second, "player"), "alias")), "Two");
  });
}

gc::Image* newImage(uint32_t width, uint32_t height, size_t bytesPerRow) {
  auto* i = new gc::Image();
  i->width = width;
  i->height = height;
  i->pixelWidth = width;
  i->pixelHeight = height;
  i->hasBitmap = true;
  i->alphaInfo = 5;
  i->bytesPerRow = bytesPerRow;
  i->pixels.assign(bytesPerRow * height, 0);
  return i;
}

TEST(ImagePixels, RedAndBlueSwapRowByRowThroughBothStrides) {
  // 2 x 2 with a wider source row; the destination rows run bottom up with a stride of 3 words.
  gc::Ref<gc::Image> image = gc::Ref<gc::Image>::adopt(newImage(2, 2, 12));
  const uint8_t bytes[] = {1, 2, 3, 4, 9, 8, 7, 6, 0xAA, 0xAA, 0xAA, 0xAA,
                           5, 6, 7, 8, 1, 1, 2, 2, 0xAA, 0xAA, 0xAA, 0xAA};
  std::copy(std::begin(bytes), std::end(bytes), image->pixels.begin());
  ASSERT_TRUE(gamecenter::imageConvertible(*image));
  uint32_t words[6] = {0, 0, 0xDEAD, 0, 0, 0xDEAD};
  VREBitmapData2 d{2, 2, 0, 1, 3, 1, words};
  gamecenter::copyImagePixels(*image, d);
  auto bytesOf = [](uint32_t w) {
    return std::vector<uint8_t>{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
  };
  // The top row is the bottom-up descriptor's last row.
  EXPECT_EQ(bytesOf(words[3]), (std::vector<uint8_t>{3, 2, 1, 4}));
  EXPECT_EQ(bytesOf(words[4]), (std::vector<uint8_t>{7, 8, 9, 6}));
  EXPECT_EQ(bytesOf(words[0]), (std::vector<uint8_t>{7, 6, 5, 8}));
  EXPECT_EQ(words[2], 0xDEADu);  // past the width: untouched
  EXPECT_EQ(words[5], 0xDEADu);

  // A 2 x 1 image converts exactly two words.
  gc::Ref<gc::Image> one = gc::Ref<gc::Image>::adopt(newImage(2, 1, 8));
  uint32_t row[3] = {0, 0, 0xBEEF};
  gamecenter::copyImagePixels(*one, VREBitmapData2{2, 1, 0, 1, 3, 0, row});
  EXPECT_EQ(row[2], 0xBEEFu);

  // Too little data for the rows, other pixels, or no bitmap: nothing is converted.
  gc::Ref<gc::Image> shortRows = gc::Ref<gc::Image>::adopt(newImage(2, 2, 8));
  shortRows->pixels.resize(12);
  EXPECT_FALSE(gamecenter::imageConvertible(*shortRows));
  gc::Ref<gc::Image> narrow = gc::Ref<gc::Image>::adopt(newImage(2, 2, 4));
  EXPECT_FALSE(gamecenter::imageConvertible(*narrow));
  gc::Ref<gc::Image> sixteen = gc::Ref<gc::Image>::adopt(newImage(2, 2, 8));
  sixteen->bitsPerPixel = 16;
  EXPECT_FALSE(gamecenter::imageConvertible(*sixteen));
  gc::Ref<gc::Image> none = gc::Ref<gc::Image>::adopt(newImage(2, 2, 8));
  none->hasBitmap = false;
  EXPECT_FALSE(gamecenter::imageConvertible(*none));
}

TEST_F(ConversionTest, AnImageWithoutUsablePixelsArrivesAsNoImage) {
  gc::Image* none = newImage(2, 2, 8);
  none->hasBitmap = false;
  park("achievementImageLoaded", none);
  run([&] {
    Atom event = take("achievementImageLoaded");
    ASSERT_NE(event, kNull);
    EXPECT_EQ(typeOf(event), "achievementImageLoaded");
    EXPECT_EQ(get(event, "achievements"), kNull);
    EXPECT_EQ(get(event, "image"), kNull);
  });
}

TEST_F(ConversionTest, InvitationsWithOneTimestampShareTheirEntry) {
  auto first = gc::make<gc::Invite>("G:5");
  auto second = gc::make<gc::Invite>("G:5");
  park("matchInviteReceived",
       new gamecenter::PayloadPair{gamecenter::payloadOf(first.get()),
                                   gamecenter::payloadOf(arrayOf({platformPlayer("G:5", "Five")}).get())});
  park("matchInviteReceived",
       new gamecenter::PayloadPair{gamecenter::payloadOf(second.get()),
                                   gamecenter::payloadOf(arrayOf({platformPlayer("G:5", "Five")}).get())});
  auto* controller = static_cast<gamecenter::gameCenterController*>(context->nativeData);
  run([&] {
    Atom a = take("matchInviteReceived");
    keep[7] = object(a);
    Atom b = take("matchInviteReceived");
    std::string stampA = text(get(get(a, "matchInvite"), "timestamp"));
    std::string stampB = text(get(get(b, "matchInvite"), "timestamp"));
    EXPECT_EQ(text(get(get(get(a, "matchInvite"), "inviter"), "alias")), "Five");
    EXPECT_EQ(get(a, "matchPlayers"), kNull);
    // Converted within one second, both carry the same text and the later one is stored.
    if (stampA == stampB) EXPECT_EQ(controller->matchInvite(stampA).get(), second.get());
  });
  // Players to invite, without an invitation.
  park("matchInviteReceived",
       new gamecenter::PayloadPair{nullptr,
                                   gamecenter::payloadOf(arrayOf({platformPlayer("G:6", "Six")}).get())});
  run([&] {
    Atom event = take("matchInviteReceived");
    EXPECT_EQ(get(event, "matchInvite"), kNull);
    EXPECT_EQ(text(get(get(get(event, "matchPlayers"), "0"), "id")), "G:6");
  });
}

TEST_F(ConversionTest, MissingPayloadsAndCodes) {
  run([&] {
    // Array kinds give their event with an empty array, the data kind an empty byte array.
    for (const char* code : {"friendListLoaded", "matchPlayerDisconnected", "leaderboardCategoriesLoaded"}) {
      Atom event = take(code);
      ASSERT_NE(event, kNull) << code;
      EXPECT_EQ(typeOf(event), code);
    }
    EXPECT_EQ(korvex::AvmCore::toInt32(get(get(take("matchPlayerDisconnected"), "matchPlayers"), "length")),
              0);
    Atom data = get(take("matchDataReceived"), "matchData");
    ASSERT_NE(data, kNull);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(data, "length")), 0);
    // The pair and image kinds without a payload give null.
    for (const char* code : {"scoresLoaded", "matchInviteReceived", "achievementImageLoaded"}) {
      EXPECT_EQ(take(code), kNull) << code;
    }
  });
  // An unknown code takes nothing; a leading part (the empty code too) selects the first kind it begins.
  park("playerAuthenticated", gamecenter::payloadOf(arrayOf({platformPlayer("G:1", "One")}).get()));
  park("friendListLoaded", gamecenter::payloadOf(arrayOf({platformPlayer("G:1", "One")}).get()));
  park("friend", gamecenter::payloadOf(arrayOf({platformPlayer("G:2", "Two")}).get()));
  park("", gamecenter::payloadOf(arrayOf({platformPlayer("G:3", "Three")}).get()));
  run([&] {
    EXPECT_EQ(take("playerAuthenticated"), kNull);
    EXPECT_EQ(take("friendListLoadedX"), kNull);
    EXPECT_EQ(typeOf(take("friend")), "friendListLoaded");
    EXPECT_EQ(typeOf(take("")), "friendListLoaded");
    EXPECT_EQ(korvex::AvmCore::toInt32(get(get(take("friendListLoaded"), "friendList"), "length")), 1);
  });
  // The payload under "playerAuthenticated" is still parked; give it back.
  auto* left =
      static_cast<gc::Object*>(VREGetEventData(ctx(), reinterpret_cast<const uint8_t*>("playerAuthenticated"),
                                               reinterpret_cast<const uint8_t*>("OK")));
  ASSERT_NE(left, nullptr);
  left->release();
}

TEST_F(ConversionTest, DataArrivesAsAByteArray) {
  park("matchDataReceived", new gc::Data({7, 8, 9}));
  run([&] {
    Atom event = take("matchDataReceived");
    Atom data = get(event, "matchData");
    ASSERT_EQ(korvex::AvmCore::toInt32(get(data, "length")), 3);
    EXPECT_EQ(korvex::AvmCore::toInt32(call(data, "readUnsignedByte")), 7);
    EXPECT_EQ(get(event, "matchPlayers"), kNull);
    EXPECT_EQ(get(event, "matchInvite"), kNull);
  });
}

}  // namespace
}  // namespace gamecenter_testing
