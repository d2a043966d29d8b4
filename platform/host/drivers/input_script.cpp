// The input script parser: one line at a time, every token checked against its grammar and its cap before it
// is converted, so arbitrary bytes give a message and never a crash or an unbounded list.
#include "platform/host/drivers/input_script.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace host::drivers {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string_view> scriptTokens(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// A token as it may appear in a message: printable ASCII, at most 24 characters.
std::string shownToken(std::string_view token) {
  std::string out;
  for (char c : token.substr(0, 24)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (token.size() > 24) out += "...";
  return out;
}

namespace {

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// A decimal integer of at most `max`.
bool parseScriptCount(std::string_view s, uint64_t max, uint64_t* out) {
  if (!allDigits(s) || s.size() > 19) return false;
  uint64_t value = 0;
  auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size() || value > max) return false;
  *out = value;
  return true;
}

// [+-]digits[.digits] or [+-].digits, finite and within the coordinate cap.
bool parseScriptNumber(std::string_view s, double* out) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  size_t dot = body.find('.');
  std::string_view whole = body.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  if (!whole.empty() && !allDigits(whole)) return false;
  if (!fraction.empty() && !allDigits(fraction)) return false;
  if (body.size() > 32) return false;
  // from_chars takes no leading '+'.
  std::string_view number = s[0] == '+' ? s.substr(1) : s;
  double value = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return false;
  if (!std::isfinite(value) || std::fabs(value) > InputScript::kMaxCoordinate) return false;
  *out = value;
  return true;
}

namespace {

bool systemEvent(std::string_view verb, SystemEvent* event) {
  static const struct {
    const char* verb;
    SystemEvent event;
  } kVerbs[] = {{"resign", SystemEvent::kResign},
                {"background", SystemEvent::kBackground},
                {"foreground", SystemEvent::kForeground},
                {"active", SystemEvent::kActive},
                {"memory-warning", SystemEvent::kMemoryWarning},
                {"network-change", SystemEvent::kNetworkChange}};
  for (const auto& v : kVerbs) {
    if (verb == v.verb) {
      *event = v.event;
      return true;
    }
  }
  return false;
}

// The device orientations by name, numbered as the device numbers them.
bool deviceOrientation(std::string_view name, int* orientation) {
  static const char* const kNames[] = {"portrait",        "upside-down", "landscape-left",
                                       "landscape-right", "face-up",     "face-down"};
  for (int i = 0; i < 6; ++i) {
    if (name == kNames[i]) {
      *orientation = i + 1;
      return true;
    }
  }
  return false;
}

bool touchPhase(std::string_view verb, PointerPhase* phase) {
  if (verb == "down") {
    *phase = PointerPhase::kBegan;
  } else if (verb == "move") {
    *phase = PointerPhase::kMoved;
  } else if (verb == "up") {
    *phase = PointerPhase::kEnded;
  } else if (verb == "cancel") {
    *phase = PointerPhase::kCancelled;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool InputScript::parse(std::string_view text, std::string* error) {
  events_.clear();
  std::set<int> down;
  uint64_t lastFrame = 0;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    events_.clear();
    if (error) *error = "input script line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  ScriptLines lines(text);
  std::vector<std::string_view> words;
  bool tooLong = false;
  while (lines.next(kMaxLineLength, &words, &tooLong)) {
    lineNumber = lines.number();
    if (tooLong) return fail("longer than " + std::to_string(kMaxLineLength) + " characters");

    ScriptEvent event;
    event.line = lineNumber;
    if (words[0][0] != '@')
      return fail("expected @<frame> at the start, found '" + shownToken(words[0]) + "'");
    if (!parseScriptCount(words[0].substr(1), kMaxFrame, &event.frame)) {
      return fail("bad frame '" + shownToken(words[0]) + "' (0 to " + std::to_string(kMaxFrame) + ")");
    }
    if (event.frame < lastFrame) {
      return fail("frame " + std::to_string(event.frame) + " comes after frame " + std::to_string(lastFrame));
    }
    if (words.size() < 2) return fail("missing verb after @" + std::to_string(event.frame));
    std::string_view verb = words[1];
    size_t used;
    if (touchPhase(verb, &event.phase)) {
      if (words.size() < 5) return fail(std::string(verb) + " needs <finger> <x> <y>");
      uint64_t finger = 0;
      if (!parseScriptCount(words[2], kMaxFinger, &finger) || finger == 0) {
        return fail("bad finger '" + shownToken(words[2]) + "' (1 to " + std::to_string(kMaxFinger) + ")");
      }
      if (!parseScriptNumber(words[3], &event.x)) return fail("bad x '" + shownToken(words[3]) + "'");
      if (!parseScriptNumber(words[4], &event.y)) return fail("bad y '" + shownToken(words[4]) + "'");
      event.kind = ScriptEvent::Kind::kPointer;
      event.finger = static_cast<int>(finger);
      bool isDown = down.count(event.finger) != 0;
      if (event.phase == PointerPhase::kBegan) {
        if (isDown) return fail("finger " + std::to_string(finger) + " is already down");
        down.insert(event.finger);
      } else {
        if (!isDown) return fail("finger " + std::to_string(finger) + " is not down");
        if (event.phase != PointerPhase::kMoved) down.erase(event.finger);
      }
      used = 5;
    } else if (verb == "key") {
      if (words.size() < 4 || (words[2] != "down" && words[2] != "up")) {
        return fail("key needs down or up and a code");
      }
      uint64_t code = 0;
      if (!parseScriptCount(words[3], kMaxKeyCode, &code)) {
        return fail("bad key code '" + shownToken(words[3]) + "' (0 to " + std::to_string(kMaxKeyCode) + ")");
      }
      event.kind = ScriptEvent::Kind::kKey;
      event.keyDown = words[2] == "down";
      event.keyCode = static_cast<int>(code);
      used = 4;
    } else if (verb == "open-url") {
      if (words.size() < 3) return fail("open-url needs <url>");
      event.kind = ScriptEvent::Kind::kSystem;
      event.system = SystemEvent::kOpenUrl;
      event.url = std::string(words[2]);
      used = 3;
      if (words.size() > 3) {
        event.source = std::string(words[3]);
        used = 4;
      }
    } else if (verb == "rotate") {
      if (words.size() < 3) return fail("rotate needs a device orientation");
      if (!deviceOrientation(words[2], &event.orientation)) {
        return fail("bad device orientation '" + shownToken(words[2]) + "'");
      }
      event.kind = ScriptEvent::Kind::kSystem;
      event.system = SystemEvent::kRotate;
      used = 3;
    } else if (verb == "sensors") {
      if (words.size() < 3) return fail("sensors needs <file>");
      event.kind = ScriptEvent::Kind::kSystem;
      event.system = SystemEvent::kSensors;
      event.url = std::string(words[2]);
      used = 3;
    } else if (verb == "open-file") {
      if (words.size() < 3) return fail("open-file needs <path>");
      event.kind = ScriptEvent::Kind::kSystem;
      event.system = SystemEvent::kOpenFile;
      event.url = std::string(words[2]);
      used = 3;
    } else if (verb == "proximity") {
      if (words.size() < 3 || (words[2] != "covered" && words[2] != "uncovered"))
        return fail("proximity needs covered or uncovered");
      event.kind = ScriptEvent::Kind::kSystem;
      event.system = SystemEvent::kProximity;
      event.covered = words[2] == "covered";
      used = 3;
    } else if (systemEvent(verb, &event.system)) {
      event.kind = ScriptEvent::Kind::kSystem;
      used = 2;
    } else if (verb == "terminate") {
      event.kind = ScriptEvent::Kind::kTerminate;
      used = 2;
    } else {
      return fail("unknown verb '" + shownToken(verb) + "'");
    }
    if (words.size() > used) return fail("unexpected '" + shownToken(words[used]) + "' after the event");
    if (events_.size() >= kMaxEvents) return fail("more than " + std::to_string(kMaxEvents) + " events");
    lastFrame = event.frame;
    events_.push_back(event);
  }
  return true;
}

bool InputScript::load(const std::string& path, std::string* error) {
  events_.clear();
  std::string text;
  switch (readScriptFile(path, kMaxBytes, &text)) {
    case ScriptFileRead::kUnreadable:
      if (error) *error = "input script: cannot read " + path;
      return false;
    case ScriptFileRead::kTooLarge:
      if (error)
        *error = "input script: " + path + " is larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
      return false;
    case ScriptFileRead::kOk:
      break;
  }
  return parse(text, error);
}

bool ScriptLines::next(size_t maxLength, std::vector<std::string_view>* words, bool* tooLong) {
  *tooLong = false;
  while (pos_ < text_.size()) {
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++number_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > maxLength) {
      words->clear();
      *tooLong = true;
      return true;
    }
    *words = scriptTokens(line);
    if (!words->empty() && (*words)[0][0] != '#') return true;
  }
  return false;
}

ScriptFileRead readScriptFile(const std::string& path, size_t maxBytes, std::string* text) {
  text->clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return ScriptFileRead::kUnreadable;
  char buffer[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (text->size() + n > maxBytes) {
      tooLarge = true;
      break;
    }
    text->append(buffer, n);
  }
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge) return ScriptFileRead::kTooLarge;
  return readError ? ScriptFileRead::kUnreadable : ScriptFileRead::kOk;
}

}  // namespace host::drivers
