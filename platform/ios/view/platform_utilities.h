// Small platform services that the portable player code calls as plain functions: the tick counter, the
// mounted-volume test of the URL check, random bytes, and the text-clipboard hooks of the classic text
// engine, which keep nothing on this platform (the real clipboard is the pasteboard's).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ios {

// Sixtieths of a second of the monotonic clock (virtual when headless), truncated to 32 bits.
uint32_t getTickCount();

// True when some entry of "/Volumes/" whose name does not begin with "." is an ASCII case-insensitive prefix
// of the text; false when the folder cannot be read (it does not exist here) or nothing matches.
bool pathMatchesMountedVolume(const char* text);
// The same over another folder (tests).
bool pathMatchesVolumeIn(const char* folder, const char* text);

// The system's random generator (getrandom); false when it fails, and the caller gives up its operation.
// There is no weaker fallback.
bool fillRandomBytes(void* buffer, size_t length);

// The holder of one owned C string (QZgc::systemAlloc) that the core player keeps for text the classic text
// engine placed on the clipboard; destroying the holder frees it.
class PlatformTextClipboard {
 public:
  PlatformTextClipboard() = default;
  ~PlatformTextClipboard();
  PlatformTextClipboard(const PlatformTextClipboard&) = delete;
  PlatformTextClipboard& operator=(const PlatformTextClipboard&) = delete;

  // Takes ownership of the text (freeing what was held).
  void hold(char* text);
  const char* held() const { return text_; }

  // The hooks: nothing is kept, so a paste finds nothing.
  static void clear(PlatformTextClipboard* holder) {}
  static void putText(const char* text) {}
  static void putScriptText(PlatformTextClipboard* holder) {}
  // Frees the held string, clears it and answers null.
  static char* takeText(PlatformTextClipboard* holder);
  static char* richText() { return nullptr; }
  static char* availableText() { return nullptr; }

 private:
  char* text_ = nullptr;
};

}  // namespace ios
