// getEventData: the payload parked for (context, code, level) becomes the script event of the code's kind,
// and the payload is given back.
#include <cstring>
#include <ctime>
#include <string>

#include "extensions/gamecenter/native/controller.h"
#include "extensions/gamecenter/native/event_data.h"
#include "extensions/gamecenter/native/extension.h"

namespace gamecenter {

namespace {

const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

constexpr const char* kPackage = "com.quarnel.nex.gameCenter.";

VREObject text(const std::string& value) {
  VREObject out = 0;
  VRENewObjectFromUTF8(static_cast<uint32_t>(value.size()), u8(value.c_str()), &out);
  return out;
}

VREObject boolean(bool value) {
  VREObject out = 0;
  VRENewObjectFromBool(value ? 1 : 0, &out);
  return out;
}

VREObject construct(const std::string& className, uint32_t argc, VREObject* argv) {
  VREObject out = 0;
  VREObject thrown = 0;
  if (VRENewObject(u8(className.c_str()), argc, argv, &out, &thrown) != VRE_OK) return 0;
  return out;
}

VREObject constructOfPackage(const char* name, uint32_t argc, VREObject* argv) {
  return construct(std::string(kPackage) + name, argc, argv);
}

void set(VREObject object, const char* name, VREObject value) {
  VREObject thrown = 0;
  VRESetObjectProperty(object, u8(name), value, &thrown);
}

// An Array of the converted elements of a platform array (empty without one).
template <class T, class Convert>
VREObject arrayOf(gc::Array* source, Convert convert) {
  VREObject array = construct("Array", 0, nullptr);
  if (!array || !source) return array;
  VRESetArrayLength(array, static_cast<uint32_t>(source->count()));
  for (size_t i = 0; i < source->count(); ++i) {
    auto* element = dynamic_cast<T*>(source->at(i));
    VRESetArrayElementAt(array, static_cast<uint32_t>(i), element ? convert(element, i) : 0);
  }
  return array;
}

VREObject player(gc::Player* p) {
  if (!p) return 0;
  VREObject args[3] = {text(p->playerID), text(p->alias), boolean(p->isFriend)};
  return constructOfPackage("GameCenterPlayer", 3, args);
}

VREObject players(gc::Array* source) {
  return arrayOf<gc::Player>(source, [](gc::Player* p, size_t) { return player(p); });
}

VREObject score(gc::Score* s, gc::Player* owner) {
  VREObject value = 0;
  VRENewObjectFromInt32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(s->value))), &value);
  VREObject context = 0;
  VRENewObjectFromUint32(static_cast<uint32_t>(s->context), &context);
  VREObject rank = 0;
  VRENewObjectFromUint32(static_cast<uint32_t>(static_cast<uint64_t>(s->rank)), &rank);
  VREObject millis = 0;
  VRENewObjectFromDouble(s->date * 1000.0, &millis);
  VREObject date = construct("Date", 1, &millis);
  VREObject args[6] = {value, text(s->formattedValue), context, rank, date, player(owner)};
  return constructOfPackage("GameCenterScore", 6, args);
}

VREObject achievement(gc::AchievementDescription* d) {
  VREObject points = 0;
  VRENewObjectFromInt32(d->maximumPoints, &points);
  VREObject args[6] = {text(d->identifier),          text(d->title),
                       boolean(d->isHidden),         points,
                       text(d->achievedDescription), text(d->unachievedDescription)};
  return constructOfPackage("GameCenterAchievement", 6, args);
}

VREObject bytes(gc::Data* data) {
  VREObject array = construct("vexil.utils.ByteArray", 0, nullptr);
  if (!array || !data || data->bytes.empty()) return array;
  VREObject length = 0;
  VRENewObjectFromUint32(static_cast<uint32_t>(data->bytes.size()), &length);
  set(array, "length", length);
  VREByteArray held{};
  if (VREAcquireByteArray(array, &held) != VRE_OK) return array;
  std::memcpy(held.bytes, data->bytes.data(), std::min<size_t>(held.length, data->bytes.size()));
  VREReleaseByteArray(array);
  return array;
}

}  // namespace

bool imageConvertible(const gc::Image& source) {
  if (!source.hasBitmap || source.bitsPerPixel != 32) return false;
  if (!(source.width >= 0 && source.width <= 8191 && source.height >= 0 && source.height <= 8191))
    return false;
  const auto width = static_cast<uint32_t>(source.width);
  const auto height = static_cast<uint32_t>(source.height);
  return width <= source.pixelWidth && height <= source.pixelHeight &&
         source.bytesPerRow >= size_t{width} * 4 && source.bytesPerRow > 0 &&
         source.pixels.size() / source.bytesPerRow >= source.pixelHeight;
}

void copyImagePixels(const gc::Image& source, const VREBitmapData2& d) {
  const auto width = static_cast<uint32_t>(source.width);
  const auto height = static_cast<uint32_t>(source.height);
  for (uint32_t row = 0; row < height && row < d.height; ++row) {
    const uint8_t* from = source.pixels.data() + size_t{row} * source.bytesPerRow;
    uint32_t* to = d.pixels + size_t{d.isBottomUp ? d.height - 1 - row : row} * d.rowStride32;
    for (uint32_t x = 0; x < width && x < d.width; ++x) {
      uint32_t m;
      std::memcpy(&m, from + size_t{x} * 4, 4);
      to[x] = ((m << 16) & 0xFF0000u) | (m & 0xFF00FF00u) | ((m >> 16) & 0xFFu);
    }
  }
}

namespace {

// Only 32-bit pixels with rows x bytes per row of data are copied, row by row through both strides; any
// other image is none.
VREObject image(gc::Image* source) {
  if (!source || !imageConvertible(*source)) return 0;
  const auto width = static_cast<uint32_t>(source->width);
  const auto height = static_cast<uint32_t>(source->height);
  const bool transparent = !(source->alphaInfo == 0 || source->alphaInfo == 5 || source->alphaInfo == 6);
  VREObject args[3] = {0, 0, boolean(transparent)};
  VRENewObjectFromInt32(static_cast<int32_t>(width), &args[0]);
  VRENewObjectFromInt32(static_cast<int32_t>(height), &args[1]);
  VREObject bitmap = construct("vexil.display.BitmapData", 3, args);
  if (!bitmap) return 0;
  VREBitmapData2 d{};
  if (VREAcquireBitmapData2(bitmap, &d) != VRE_OK) return bitmap;
  copyImagePixels(*source, d);
  VREInvalidateBitmapDataRect(bitmap, 0, 0, width, height);
  VREReleaseBitmapData(bitmap);
  return bitmap;
}

// The platform's textual description of the current date and time.
std::string timestampNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return buffer;
}

enum Kind {
  kFriendListLoaded,
  kLeaderboardCategoriesLoaded,
  kScoresLoaded,
  kAchievementsLoaded,
  kMatchPlayersLoaded,
  kMatchPlayerConnected,
  kMatchPlayerDisconnected,
  kMatchInviteReceived,
  kMatchDataReceived,
  kAchievementImageLoaded,
  kKindCount
};

constexpr const char* kKindNames[kKindCount] = {
    "friendListLoaded",        "leaderboardCategoriesLoaded", "scoresLoaded",
    "achievementsLoaded",      "matchPlayersLoaded",          "matchPlayerConnected",
    "matchPlayerDisconnected", "matchInviteReceived",         "matchDataReceived",
    "achievementImageLoaded",
};

gc::Object* objectOf(void* payload) {
  return static_cast<gc::Object*>(payload);
}

template <class T>
T* as(void* payload) {
  return payload ? dynamic_cast<T*>(objectOf(payload)) : nullptr;
}

void giveBack(void* payload) {
  if (payload) objectOf(payload)->release();
}

VREObject event(const char* className, Kind kind) {
  VREObject type = text(kKindNames[kind]);
  return constructOfPackage(className, 1, &type);
}

}  // namespace

VREObject getEventData(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  if (argc < 2 || !argv) return 0;
  uint32_t codeLength = 0;
  const uint8_t* code = nullptr;
  uint32_t levelLength = 0;
  const uint8_t* level = nullptr;
  if (VREGetObjectAsUTF8(argv[0], &codeLength, &code) != VRE_OK ||
      VREGetObjectAsUTF8(argv[1], &levelLength, &level) != VRE_OK) {
    return 0;
  }
  int kind = 0;
  while (kind < kKindCount &&
         std::strncmp(reinterpret_cast<const char*>(code), kKindNames[kind], codeLength) != 0) {
    ++kind;
  }
  if (kind == kKindCount) return 0;
  void* payload = VREGetEventData(ctx, code, level);
  VREObject result = 0;
  switch (kind) {
    case kFriendListLoaded: {
      result = event("GameCenterFriendEvent", kFriendListLoaded);
      set(result, "friendList", players(as<gc::Array>(payload)));
      giveBack(payload);
      break;
    }
    case kLeaderboardCategoriesLoaded: {
      result = event("GameCenterLeaderboardEvent", kLeaderboardCategoriesLoaded);
      set(result, "leaderboardCategories",
          arrayOf<gc::Text>(as<gc::Array>(payload), [](gc::Text* t, size_t) { return text(t->value); }));
      set(result, "scores", 0);
      giveBack(payload);
      break;
    }
    case kScoresLoaded: {
      if (!payload) return 0;
      auto* pair = static_cast<PayloadPair*>(payload);
      gc::Array* scores = as<gc::Array>(pair->first);
      gc::Array* owners = as<gc::Array>(pair->second);
      result = event("GameCenterLeaderboardEvent", kScoresLoaded);
      set(result, "leaderboardCategories", 0);
      set(result, "scores", arrayOf<gc::Score>(scores, [owners](gc::Score* s, size_t i) {
            gc::Player* owner =
                owners && i < owners->count() ? dynamic_cast<gc::Player*>(owners->at(i)) : nullptr;
            return score(s, owner);
          }));
      giveBack(pair->first);
      giveBack(pair->second);
      delete pair;
      break;
    }
    case kAchievementsLoaded: {
      result = event("GameCenterAchievementEvent", kAchievementsLoaded);
      set(result, "achievements",
          arrayOf<gc::AchievementDescription>(
              as<gc::Array>(payload), [](gc::AchievementDescription* d, size_t) { return achievement(d); }));
      set(result, "image", 0);
      giveBack(payload);
      break;
    }
    case kMatchPlayersLoaded:
    case kMatchPlayerConnected:
    case kMatchPlayerDisconnected: {
      result = event("GameCenterMatchEvent", static_cast<Kind>(kind));
      set(result, "matchPlayers", players(as<gc::Array>(payload)));
      set(result, "matchData", 0);
      set(result, "matchInvite", 0);
      giveBack(payload);
      break;
    }
    case kMatchInviteReceived: {
      if (!payload) return 0;
      auto* pair = static_cast<PayloadPair*>(payload);
      gc::Invite* invite = as<gc::Invite>(pair->first);
      gc::Array* list = as<gc::Array>(pair->second);
      result = event("GameCenterMatchEvent", kMatchInviteReceived);
      if (invite) {
        std::string timestamp = timestampNow();
        void* data = nullptr;
        if (VREGetContextNativeData(ctx, &data) == VRE_OK && data) {
          static_cast<gameCenterController*>(data)->storeMatchInvite(timestamp, invite);
        }
        gc::Player* inviter = list && list->count() > 0 ? dynamic_cast<gc::Player*>(list->at(0)) : nullptr;
        VREObject args[2] = {text(timestamp), player(inviter)};
        set(result, "matchPlayers", 0);
        set(result, "matchInvite", constructOfPackage("GameCenterMatchInvite", 2, args));
      } else {
        set(result, "matchPlayers", players(list));
        set(result, "matchInvite", 0);
      }
      set(result, "matchData", 0);
      giveBack(pair->first);
      giveBack(pair->second);
      delete pair;
      break;
    }
    case kMatchDataReceived: {
      result = event("GameCenterMatchEvent", kMatchDataReceived);
      set(result, "matchPlayers", 0);
      set(result, "matchData", bytes(as<gc::Data>(payload)));
      set(result, "matchInvite", 0);
      giveBack(payload);
      break;
    }
    case kAchievementImageLoaded: {
      if (!payload) return 0;
      result = event("GameCenterAchievementEvent", kAchievementImageLoaded);
      set(result, "achievements", 0);
      set(result, "image", image(as<gc::Image>(payload)));
      giveBack(payload);
      break;
    }
    default:
      break;
  }
  return result;
}

}  // namespace gamecenter
