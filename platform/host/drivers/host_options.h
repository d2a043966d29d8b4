// HostOptions: the main program's command line, `tarro [options] <bundle or movie> [args...]`. The options
// stop at the first word that is not one: that word is the bundle (or movie) path, and every word after it
// belongs to the application unchanged, options look-alikes and "--" included. Parsing only reads the words;
// whether the path exists is the caller's question.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::drivers {

enum class ClockChoice { kDefault, kVirtual, kReal };
enum class RenderModeChoice { kDefault, kCpu, kGpu, kDirect };

struct HostOptions {
  bool headless = false;
  // Play steps to run before the run ends; 0 runs until something else ends it.
  int64_t frames = 0;
  std::string frameDir;  // PNG files of the presented frames
  int64_t frameEvery = 1;
  std::string frameHashes;   // one hash line per presented frame
  std::string contactSheet;  // a PNG of a dozen frames spread over the run (needs `frames`)
  std::string soundRecord;   // one line per script sound started, stopped or played to its end
  std::string inputScript;
  std::string traceFile;
  std::string dataDir;
  std::string device;
  std::string lang;
  ClockChoice clock = ClockChoice::kDefault;
  RenderModeChoice renderMode = RenderModeChoice::kDefault;
  std::string audio;                // the --audio word; empty for the default
  std::string microphone = "none";  // the --microphone word: where the microphone's samples come from
  std::string camera = "none";      // the --camera word: what the camera shows
  // The script random generator's seed (1 to 4294967295); 0 seeds from the clock.
  int64_t randomSeed = 0;
  std::string openUrl;                 // a URL the launch opens (before the root content starts)
  std::string sourceApp;               // the application that asked for it
  int64_t backgroundTaskSeconds = -1;  // how long a background task may run; -1: the system's default
  bool version = false;
  bool help = false;

  std::string bundlePath;
  std::vector<std::string> appArgs;

  // The virtual clock unless asked otherwise, when headless; the real one in a window.
  bool usesVirtualClock() const;
  // The render mode's name as the settings spell it ("cpu", "gpu", "direct"), empty for the default.
  const char* renderModeName() const;
  // The --audio word, else "paced" headless and "sdl" in a window.
  std::string audioSink() const { return !audio.empty() ? audio : headless ? "paced" : "sdl"; }
};

enum class ParseOutcome {
  kRun,      // a bundle path was given
  kVersion,  // --version: print the banner and exit 0
  kHelp,     // --help: print the usage on stdout and exit 0
  kUsage,    // a bad command line: print `error` (when not empty) and the usage, exit 2
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kUsage;
  std::string error;
};

ParseResult parseHostOptions(const std::vector<std::string>& words, HostOptions* out);
// argv[0] is the program and is skipped.
ParseResult parseHostOptions(int argc, const char* const* argv, HostOptions* out);

// The usage text, several lines ending in a newline.
std::string hostUsage();

}  // namespace host::drivers
