// A headless run on the virtual clock repeats exactly whatever the collector does meanwhile: three bare
// movies (the key order block, tests/platform/ios/e2e/key_order_movie/, linked into the shell's probe
// program) enumerate plain objects whose names are made as the run goes in rising and in falling order,
// dictionaries keyed by fresh objects and by names, and objects saved to a local shared object; they trace
// what for-in gives and draw it as bars. A run and one that collects every few hundred allocations (names
// and objects then lie elsewhere in memory) give byte-identical consoles, sandbox files and frame hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "keyorder_movie/keyorder_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"

namespace tarro::e2e {
namespace {

// What a run left: its console (output and errors), its frame hashes and every file of its sandbox homes, by
// its path there (the shared-object folder's name, drawn at random once per sandbox, as "*").
struct Outcome {
  std::string console;
  std::string hashes;
  std::map<std::string, std::string> files;
};

class KeyOrderE2E : public ScratchTest {
 protected:
  KeyOrderE2E() { program = TARRO_PROBE_EXE; }

  // Each run in the same folder, emptied first, so that no path in the console differs between runs.
  Outcome play(const std::string& documentClass, const std::map<std::string, std::string>& env) {
    const fs::path work = dir / "run";
    fs::remove_all(work);
    fs::create_directories(work);
    const std::vector<uint8_t> movie = support::documentMovie(keyorder_movie::record, documentClass);
    std::ofstream(work / "keys.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    TarroRun r = runTarro(work,
                          {"--data-dir", (work / "data").string(), "--headless", "--frames", "4",
                           "--frame-hashes", "hashes.txt", (work / "keys.swf").string()},
                          env, 240, {}, program);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << documentClass << "\n" << r.out << r.err;
    Outcome o{r.out + r.err, readFile(work / "hashes.txt"), {}};
    if (fs::is_directory(work / "data")) {
      for (const auto& entry : fs::recursive_directory_iterator(work / "data")) {
        if (!entry.is_regular_file()) continue;
        std::string path = fs::relative(entry.path(), work / "data").string();
        const std::string folder = "#SharedObjects/";
        if (size_t at = path.find(folder); at != std::string::npos) {
          at += folder.size();
          path.replace(at, path.find('/', at) - at, "*");
        }
        o.files[path] = readFile(entry.path());
      }
    }
    return o;
  }
};

// The line of the console that starts with `prefix` (empty when there is none).
std::string lineStarting(const std::string& console, const std::string& prefix) {
  for (const std::string& line : lines(console)) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

TEST_F(KeyOrderE2E, ARunAndAHeavilyCollectedOneEnumerateSaveAndDrawAlike) {
  struct Case {
    const char* documentClass;
    // Each traced line's start, and how many entries it lists.
    std::vector<std::pair<std::string, size_t>> lists;
    bool saves;
  };
  const Case cases[] = {
      {"keyorder.NamesMovie", {{"rising n", 40}, {"falling n", 40}, {"pool ", 5}}, false},
      {"keyorder.DictionaryMovie", {{"objects ", 30}, {"names s", 30}}, false},
      {"keyorder.SavedMovie", {{"flush flushed", 0}, {"saved ", 2}, {"rising m", 25}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.documentClass);
    const Outcome plain = play(c.documentClass, {{"TARRO_GC_STRESS", ""}});
    const Outcome stressed = play(c.documentClass, {{"TARRO_GC_STRESS", "300"}});
    for (const auto& [prefix, entries] : c.lists) {
      const std::string line = lineStarting(plain.console, prefix);
      ASSERT_FALSE(line.empty()) << "no line \"" << prefix << "\" in\n" << plain.console;
      EXPECT_EQ(size_t(std::count(line.begin(), line.end(), '=')), entries) << line;
    }
    EXPECT_EQ(lines(plain.hashes).size(), 4u);
    EXPECT_EQ(plain.console, stressed.console);
    EXPECT_EQ(plain.hashes, stressed.hashes);
    EXPECT_EQ(plain.files, stressed.files);
    const bool saved = std::any_of(plain.files.begin(), plain.files.end(), [](const auto& file) {
      return file.first.find("keys.sol") != std::string::npos;
    });
    EXPECT_EQ(saved, c.saves);
  }
}

}  // namespace
}  // namespace tarro::e2e
