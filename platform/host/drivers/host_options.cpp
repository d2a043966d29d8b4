// The command line of the main program: a table of options, each either a switch or one that takes the next
// word as its value. A bad word ends the parse with an error line for the usage screen.
#include "platform/host/drivers/host_options.h"

#include "platform/host/audio/audio_input.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/capture/capture_device.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace host::drivers {

namespace {

// A whole decimal number of at least `min`.
bool parseCount(const std::string& text, int64_t min, int64_t* out) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < min) return false;
  *out = value;
  return true;
}

using Setter = bool (*)(HostOptions& o, const std::string& value);

struct OptionSpec {
  const char* name;
  const char* valueName;  // null for a switch
  const char* help;
  Setter set;
};

const OptionSpec kOptions[] = {
    {"--headless", nullptr, "run without a window, on the virtual clock",
     [](HostOptions& o, const std::string&) { return o.headless = true; }},
    {"--frames", "N", "end the run after N frames",
     [](HostOptions& o, const std::string& v) { return parseCount(v, 1, &o.frames); }},
    {"--frame-dir", "D", "write the presented frames as PNG files into D",
     [](HostOptions& o, const std::string& v) { return !(o.frameDir = v).empty(); }},
    {"--frame-every", "K", "keep every K-th frame only (default 1)",
     [](HostOptions& o, const std::string& v) { return parseCount(v, 1, &o.frameEvery); }},
    {"--frame-hashes", "F", "write one hash line per presented frame to F",
     [](HostOptions& o, const std::string& v) { return !(o.frameHashes = v).empty(); }},
    {"--contact-sheet", "F", "write a dozen frames spread over the --frames N of the run as one PNG file F",
     [](HostOptions& o, const std::string& v) { return !(o.contactSheet = v).empty(); }},
    {"--sound-record", "F", "write one line per script sound started, stopped or ended to F",
     [](HostOptions& o, const std::string& v) { return !(o.soundRecord = v).empty(); }},
    {"--input", "S", "play the input script S (\"@<frame> <verb> <args>\" lines)",
     [](HostOptions& o, const std::string& v) { return !(o.inputScript = v).empty(); }},
    {"--trace", "F", "write the shell's milestone lines to F",
     [](HostOptions& o, const std::string& v) { return !(o.traceFile = v).empty(); }},
    {"--data-dir", "D", "keep the sandbox homes under D (default $XDG_DATA_HOME/tarro)",
     [](HostOptions& o, const std::string& v) { return !(o.dataDir = v).empty(); }},
    {"--device", "NAME", "the device profile to stand in for",
     [](HostOptions& o, const std::string& v) { return !(o.device = v).empty(); }},
    {"--lang", "L", "the preferred language",
     [](HostOptions& o, const std::string& v) { return !(o.lang = v).empty(); }},
    {"--clock", "virtual|real", "the time base (default virtual when headless)",
     [](HostOptions& o, const std::string& v) {
       if (v == "virtual")
         o.clock = ClockChoice::kVirtual;
       else if (v == "real")
         o.clock = ClockChoice::kReal;
       else
         return false;
       return true;
     }},
    {"--render-mode", "cpu|gpu|direct", "the render mode in place of the bundle's",
     [](HostOptions& o, const std::string& v) {
       if (v == "cpu")
         o.renderMode = RenderModeChoice::kCpu;
       else if (v == "gpu")
         o.renderMode = RenderModeChoice::kGpu;
       else if (v == "direct")
         o.renderMode = RenderModeChoice::kDirect;
       else
         return false;
       return true;
     }},
    {"--audio", "none|paced|sdl|wav:FILE", "where sound plays (default sdl in a window, paced headless)",
     [](HostOptions& o, const std::string& v) {
       host::AudioSinkChoice choice;
       if (!host::parseAudioSink(v, &choice)) return false;
       o.audio = v;
       return true;
     }},
    {"--microphone", "none|tone[:HZ]|wav:FILE|sdl",
     "where the microphone's samples come from (default none: there is no microphone)",
     [](HostOptions& o, const std::string& v) {
       host::AudioInputChoice choice;
       if (!host::parseAudioInput(v, &choice)) return false;
       o.microphone = v;
       return true;
     }},
    {"--camera", "none|pattern",
     "what the camera shows (default none: there is no camera; pattern: a moving test pattern, granted)",
     [](HostOptions& o, const std::string& v) {
       if (!host::isCameraSource(v)) return false;
       o.camera = v;
       return true;
     }},
    {"--random-seed", "N", "seed the script random generator with N (1 to 4294967295) so runs repeat",
     [](HostOptions& o, const std::string& v) {
       return parseCount(v, 1, &o.randomSeed) && o.randomSeed <= int64_t(UINT32_MAX);
     }},
    {"--open-url", "U", "launch the application to open the URL U",
     [](HostOptions& o, const std::string& v) { return !(o.openUrl = v).empty(); }},
    {"--source-app", "A", "the application that asked to open the --open-url URL",
     [](HostOptions& o, const std::string& v) { return !(o.sourceApp = v).empty(); }},
    {"--background-task-time", "S",
     "let a background task run S seconds before the system ends it (default 180; 0 ends it at once)",
     [](HostOptions& o, const std::string& v) {
       return parseCount(v, 0, &o.backgroundTaskSeconds) && o.backgroundTaskSeconds <= 86400;
     }},
    {"--version", nullptr, "print the version and exit",
     [](HostOptions& o, const std::string&) { return o.version = true; }},
    {"--help", nullptr, "print this usage and exit",
     [](HostOptions& o, const std::string&) { return o.help = true; }},
};

const OptionSpec* findOption(const std::string& word) {
  for (const OptionSpec& spec : kOptions) {
    if (word == spec.name) return &spec;
  }
  return nullptr;
}

}  // namespace

bool HostOptions::usesVirtualClock() const {
  return clock == ClockChoice::kVirtual || (clock == ClockChoice::kDefault && headless);
}

const char* HostOptions::renderModeName() const {
  switch (renderMode) {
    case RenderModeChoice::kCpu:
      return "cpu";
    case RenderModeChoice::kGpu:
      return "gpu";
    case RenderModeChoice::kDirect:
      return "direct";
    case RenderModeChoice::kDefault:
      break;
  }
  return "";
}

ParseResult parseHostOptions(const std::vector<std::string>& words, HostOptions* out) {
  HostOptions options;
  size_t i = 0;
  for (; i < words.size(); i++) {
    const std::string& word = words[i];
    if (word.empty() || word[0] != '-') break;
    const OptionSpec* spec = findOption(word);
    if (!spec) return {ParseOutcome::kUsage, "unknown option " + word};
    std::string value;
    if (spec->valueName) {
      if (i + 1 >= words.size())
        return {ParseOutcome::kUsage, word + " needs a value (" + spec->valueName + ")"};
      value = words[++i];
    }
    if (!spec->set(options, value)) {
      return {ParseOutcome::kUsage,
              "bad value for " + word + ": \"" + value + "\" (" + spec->valueName + ")"};
    }
  }
  if (options.help) {
    *out = std::move(options);
    return {ParseOutcome::kHelp, ""};
  }
  if (options.version) {
    *out = std::move(options);
    return {ParseOutcome::kVersion, ""};
  }
  if (i >= words.size()) return {ParseOutcome::kUsage, "no bundle given"};
  options.bundlePath = words[i];
  options.appArgs.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  *out = std::move(options);
  return {ParseOutcome::kRun, ""};
}

ParseResult parseHostOptions(int argc, const char* const* argv, HostOptions* out) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) words.emplace_back(argv[i]);
  return parseHostOptions(words, out);
}

std::string hostUsage() {
  std::string text = "usage: tarro [options] <bundle.app | movie.swf> [application arguments...]\n";
  for (const OptionSpec& spec : kOptions) {
    std::string left = std::string("  ") + spec.name;
    if (spec.valueName) left += std::string(" ") + spec.valueName;
    if (left.size() < 30)
      left.resize(30, ' ');
    else
      left += "  ";
    text += left + spec.help + "\n";
  }
  return text;
}

}  // namespace host::drivers
