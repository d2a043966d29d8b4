// The input script of a headless run: the touches and keys to feed in, frame by frame. The text has one event
// per line:
//   @<frame> down|move|up|cancel <finger> <x> <y>   a touch of finger 1..kMaxFinger at (x, y) view points
//   @<frame> key down|up <code>                      a key, by its USB HID usage code
//   @<frame> resign|background|foreground|active     the application's activation changes, as the system
//                                                    sends them
//   @<frame> memory-warning                          the system's memory warning
//   @<frame> network-change                          the network changed (the headless change source
//                                                    reports it)
//   @<frame> open-url <url> [<source app>]           the system opens a URL with the application
//   @<frame> rotate <device orientation>             the device turns: portrait, upside-down,
//                                                    landscape-left, landscape-right, face-up or face-down
//   @<frame> sensors <file>                          the motion and location replay of the file starts
//                                                    (host/devices/sensor_replay.h)
//   @<frame> terminate                               ends the run
// Blank lines and lines whose first non-blank character is '#' are ignored. Numbers are decimal; coordinates
// may be negative and fractional. Frames never decrease from one line to the next. A finger goes down before
// it moves, lifts or is cancelled, and is not put down twice. The script is outside input: lines, events and
// numbers are capped, and a bad line fails the whole script with "input script line N: <what>".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drivers/pointer_event.h"

namespace host::drivers {

// The script's tokens and numbers, shared by the files a script names: the blank-separated words of a
// line; a word as a message may show it (printable ASCII, at most 24 characters); a decimal count of at
// most `max`; a finite decimal number within InputScript::kMaxCoordinate.
std::vector<std::string_view> scriptTokens(std::string_view line);
std::string shownToken(std::string_view token);
bool parseScriptCount(std::string_view s, uint64_t max, uint64_t* out);
bool parseScriptNumber(std::string_view s, double* out);

// The lines of a script text one at a time, as their words (a trailing CR dropped), blank and comment
// lines ('#' first) skipped.
class ScriptLines {
 public:
  explicit ScriptLines(std::string_view text) : text_(text) {}
  // False at the end of the text. A line longer than `maxLength` gives no words and sets *tooLong.
  bool next(size_t maxLength, std::vector<std::string_view>* words, bool* tooLong);
  // The 1-based number of the line `next` gave last.
  int number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

// Reads a whole script file of at most `maxBytes` bytes.
enum class ScriptFileRead { kOk, kUnreadable, kTooLarge };
ScriptFileRead readScriptFile(const std::string& path, size_t maxBytes, std::string* text);

// The system's events of an input script, each sent as the system sends it.
enum class SystemEvent {
  kResign,
  kBackground,
  kForeground,
  kActive,
  kMemoryWarning,
  kOpenUrl,
  kRotate,
  kProximity,
  kOpenFile,
  kSensors,
  kNetworkChange
};

struct ScriptEvent {
  enum class Kind { kPointer, kKey, kSystem, kTerminate };
  uint64_t frame = 0;
  Kind kind = Kind::kTerminate;
  int line = 0;  // 1-based, for messages
  // kPointer
  PointerPhase phase = PointerPhase::kBegan;
  int finger = 0;
  double x = 0;
  double y = 0;
  // kKey
  bool keyDown = false;
  int keyCode = 0;
  // kSystem
  SystemEvent system = SystemEvent::kActive;
  std::string url;       // kOpenUrl; kOpenFile, kSensors: the path
  std::string source;    // kOpenUrl: the source application, empty for none
  int orientation = 0;   // kRotate: the device orientation, 1 to 6 (host::ui::DeviceOrientation)
  bool covered = false;  // kProximity: the proximity sensor is covered
};

class InputScript {
 public:
  static constexpr size_t kMaxBytes = 4 << 20;
  static constexpr size_t kMaxLineLength = 256;
  static constexpr size_t kMaxEvents = 100000;
  static constexpr uint64_t kMaxFrame = 100000000;
  static constexpr int kMaxFinger = 20;
  static constexpr double kMaxCoordinate = 100000;
  static constexpr int kMaxKeyCode = 65535;

  // False with `error` set ("input script line N: ...") when the text is not a valid script.
  bool parse(std::string_view text, std::string* error);
  // Reads and parses a script file; a file that cannot be read or is larger than kMaxBytes fails with
  // "input script: ...".
  bool load(const std::string& path, std::string* error);

  const std::vector<ScriptEvent>& events() const { return events_; }
  bool empty() const { return events_.empty(); }

 private:
  std::vector<ScriptEvent> events_;
};

}  // namespace host::drivers
