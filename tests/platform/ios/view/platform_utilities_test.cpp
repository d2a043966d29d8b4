// The tick counter on the virtual clock, the mounted-volume test over a folder made for it, and the text
// clipboard's take, which keeps nothing.
#include "platform/ios/view/platform_utilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host/clock.h"
#include "player/core/util/c_string.h"

namespace ios {
namespace {

TEST(TickCount, GrowsBySixtyPerVirtualSecond) {
  host::ScopedVirtualClock clock(5 * host::kNanosPerSecond);
  const uint32_t start = getTickCount();
  EXPECT_EQ(start, 300u);
  host::VirtualClock::advanceBy(host::kNanosPerSecond);
  EXPECT_EQ(getTickCount(), start + 60);
  // A part of a tick is not counted yet: the next one is due at 16,666,666.7 ns.
  host::VirtualClock::advanceBy(host::kNanosPerSecond / 60);
  EXPECT_EQ(getTickCount(), start + 60);
  host::VirtualClock::advanceBy(1);
  EXPECT_EQ(getTickCount(), start + 61);
}

TEST(TickCount, TruncatesTo32BitsWithoutOverflow) {
  // 2^32 ticks (some 2.3 years) and one more second: the count wraps to that second's 60.
  const int64_t wrap = int64_t{1} << 32;
  const int64_t wrapNanos =
      wrap / 60 * host::kNanosPerSecond + ((wrap % 60) * host::kNanosPerSecond + 59) / 60;
  host::ScopedVirtualClock clock(wrapNanos + host::kNanosPerSecond);
  EXPECT_EQ(getTickCount(), 60u);
}

TEST(MountedVolume, PrefixOfAVisibleEntryWithoutRegardToCase) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarro-volumes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Data Disk");
  std::filesystem::create_directories(folder / ".hidden");
  const std::string f = folder.string();
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"Data Disk/movie.swf", true}, {"DATA DISK:x", true}, {"Data", false},
      {".hidden/x", false},          {"Other/x", false},    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pathMatchesVolumeIn(f.c_str(), c.text), c.expected) << c.text;
  EXPECT_FALSE(pathMatchesVolumeIn(f.c_str(), nullptr));
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(pathMatchesVolumeIn(f.c_str(), "Data Disk/movie.swf")) << "a folder that cannot be read";
  // The system's folder does not exist on this platform.
  EXPECT_FALSE(pathMatchesMountedVolume("/Volumes/Macintosh HD/x"));
}

TEST(TextClipboard, TakeAnswersNullAndFreesWhatWasHeld) {
  PlatformTextClipboard holder;
  holder.hold(coreplayer::duplicateString("copied"));
  EXPECT_EQ(PlatformTextClipboard::takeText(&holder), nullptr);
  EXPECT_EQ(holder.held(), nullptr);
  // The holder frees a string it still holds (the leak checker sees it otherwise).
  holder.hold(coreplayer::duplicateString("kept"));
}

}  // namespace
}  // namespace ios
