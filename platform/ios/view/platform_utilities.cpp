// The tick counter, the mounted-volume test, random bytes and the text-clipboard holder.
#include "platform/ios/view/platform_utilities.h"

#include <dirent.h>

#include "platform/host/clock.h"
#include "player/core/util/c_string.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/platform.h"

namespace ios {

namespace {
// One tick is a sixtieth of a second: 50,000,000 / 3 nanoseconds.
constexpr int64_t kNanosPerThreeTicks = 50000000;
}  // namespace

uint32_t getTickCount() {
  const int64_t ns = host::monotonicNanos();
  // Split so that the product never overflows, whatever the clock reads.
  const int64_t ticks = ns / kNanosPerThreeTicks * 3 + ns % kNanosPerThreeTicks * 3 / kNanosPerThreeTicks;
  return uint32_t(ticks);
}

bool pathMatchesMountedVolume(const char* text) {
  return pathMatchesVolumeIn("/Volumes/", text);
}

bool pathMatchesVolumeIn(const char* folder, const char* text) {
  if (!text) return false;
  DIR* dir = opendir(folder);
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (coreplayer::matchPrefixNoCase(text, entry->d_name)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool fillRandomBytes(void* buffer, size_t length) {
  return QZgc::getRandomBytes(buffer, length);
}

PlatformTextClipboard::~PlatformTextClipboard() {
  QZgc::systemFree(text_);
}

void PlatformTextClipboard::hold(char* text) {
  QZgc::systemFree(text_);
  text_ = text;
}

char* PlatformTextClipboard::takeText(PlatformTextClipboard* holder) {
  if (holder) holder->hold(nullptr);
  return nullptr;
}

}  // namespace ios
