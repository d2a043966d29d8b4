// The sensor replay: its parser (the input script's tokens and numbers, every line checked before it is
// kept) and its delivery on the run loop's timers.
#include "platform/host/devices/sensor_replay.h"

#include "platform/host/drivers/input_script.h"
#include "platform/host/runloop/run_loop.h"

namespace host {

namespace {

using drivers::parseScriptCount;
using drivers::parseScriptNumber;
using drivers::shownToken;

struct KindRow {
  const char* name;
  ReplayLine::Kind kind;
  size_t values;
};
constexpr KindRow kKinds[] = {
    {"accel", ReplayLine::Kind::kAccel, 3},         {"motion", ReplayLine::Kind::kMotion, 4},
    {"location", ReplayLine::Kind::kLocation, 6},   {"heading", ReplayLine::Kind::kHeading, 1},
    {"authorize", ReplayLine::Kind::kAuthorize, 1}, {"error", ReplayLine::Kind::kError, 1},
};

bool authorizationNamed(std::string_view name, LocationAuthorization* out) {
  static const struct {
    const char* name;
    LocationAuthorization value;
  } kNames[] = {{"not-determined", LocationAuthorization::kNotDetermined},
                {"restricted", LocationAuthorization::kRestricted},
                {"denied", LocationAuthorization::kDenied},
                {"always", LocationAuthorization::kAlways},
                {"when-in-use", LocationAuthorization::kWhenInUse}};
  for (const auto& n : kNames)
    if (name == n.name) {
      *out = n.value;
      return true;
    }
  return false;
}

}  // namespace

bool SensorReplay::parse(std::string_view text, std::string* error) {
  lines_.clear();
  int lineNumber = 0;
  int64_t last = 0;
  auto fail = [&](const std::string& what) {
    lines_.clear();
    if (error) *error = "sensors line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  if (text.size() > kMaxBytes) return fail("the file is larger than " + std::to_string(kMaxBytes) + " bytes");
  drivers::ScriptLines lines(text);
  std::vector<std::string_view> words;
  bool tooLong = false;
  while (lines.next(kMaxLineLength, &words, &tooLong)) {
    lineNumber = lines.number();
    if (tooLong) return fail("longer than " + std::to_string(kMaxLineLength) + " bytes");
    ReplayLine r;
    uint64_t time = 0;
    if (!parseScriptCount(words[0], kMaxTimeMs, &time))
      return fail("bad time '" + shownToken(words[0]) + "' (0 to " + std::to_string(kMaxTimeMs) + " ms)");
    if (int64_t(time) < last)
      return fail("time " + std::to_string(time) + " comes after " + std::to_string(last));
    r.timeMs = int64_t(time);
    if (words.size() < 2) return fail("missing kind after the time");
    const KindRow* kind = nullptr;
    for (const KindRow& k : kKinds)
      if (words[1] == k.name) kind = &k;
    if (!kind) return fail("unknown kind '" + shownToken(words[1]) + "'");
    r.kind = kind->kind;
    if (words.size() != 2 + kind->values)
      return fail(std::string(kind->name) + " needs " + std::to_string(kind->values) + " values");
    if (r.kind == ReplayLine::Kind::kAuthorize) {
      if (!authorizationNamed(words[2], &r.authorization))
        return fail("bad authorization '" + shownToken(words[2]) + "'");
    } else if (r.kind == ReplayLine::Kind::kError) {
      uint64_t code = 0;
      if (!parseScriptCount(words[2], 1000, &code))
        return fail("bad error code '" + shownToken(words[2]) + "'");
      r.code = int32_t(code);
    } else {
      for (size_t i = 0; i < kind->values; i++)
        if (!parseScriptNumber(words[2 + i], &r.v[i]))
          return fail("bad value '" + shownToken(words[2 + i]) + "'");
    }
    if (lines_.size() >= kMaxLines) return fail("more than " + std::to_string(kMaxLines) + " samples");
    last = r.timeMs;
    lines_.push_back(r);
  }
  return true;
}

bool SensorReplay::load(const std::string& path, std::string* error) {
  lines_.clear();
  std::string text;
  switch (drivers::readScriptFile(path, kMaxBytes, &text)) {
    case drivers::ScriptFileRead::kUnreadable:
      if (error) *error = "sensors: cannot read " + path;
      return false;
    case drivers::ScriptFileRead::kTooLarge:
      if (error) *error = "sensors: " + path + " is larger than " + std::to_string(kMaxBytes) + " bytes";
      return false;
    case drivers::ScriptFileRead::kOk:
      break;
  }
  return parse(text, error);
}

SensorReplay::~SensorReplay() {
  stop();
}

void SensorReplay::start(RunLoop& loop) {
  stop();
  loop_ = &loop;
  for (size_t i = 0; i < lines_.size(); i++) {
    const ReplayLine line = lines_[i];
    timers_.push_back(loop.addTimer(line.timeMs * 1000000, Period::none(), [this, line] { deliver(line); }));
  }
}

void SensorReplay::stop() {
  if (loop_)
    for (TimerId id : timers_) loop_->cancelTimer(id);
  timers_.clear();
  loop_ = nullptr;
}

void SensorReplay::deliver(const ReplayLine& line) {
  // The motion feed's time stamps are seconds of the device's uptime, the location's milliseconds.
  const double seconds = double(line.timeMs) / 1000;
  switch (line.kind) {
    case ReplayLine::Kind::kAccel:
      if (accelerometer_) accelerometer_(AccelerationSample{seconds, line.v[0], line.v[1], line.v[2]});
      break;
    case ReplayLine::Kind::kMotion:
      if (motion_) {
        DeviceMotionSample s;
        s.timestamp = seconds;
        s.qx = line.v[0];
        s.qy = line.v[1];
        s.qz = line.v[2];
        s.qw = line.v[3];
        motion_(s);
      }
      break;
    case ReplayLine::Kind::kLocation:
      if (delegate_ && updating_)
        delegate_->locationUpdated(LocationSample{double(line.timeMs), line.v[0], line.v[1], line.v[2],
                                                  line.v[3], line.v[4], line.v[5]});
      break;
    case ReplayLine::Kind::kHeading:
      if (delegate_ && updating_) delegate_->headingUpdated(HeadingSample{double(line.timeMs), line.v[0]});
      break;
    case ReplayLine::Kind::kAuthorize:
      status_ = line.authorization;
      if (delegate_) delegate_->authorizationChanged(status_);
      break;
    case ReplayLine::Kind::kError:
      if (delegate_) delegate_->locationFailed(line.code);
      break;
  }
}

}  // namespace host
