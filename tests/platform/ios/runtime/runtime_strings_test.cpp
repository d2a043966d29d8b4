// The runtime's user-interface texts: the table read from "ContentUIText.xml" in every encoding its
// byte-order mark names, the last text of a name winning, malformed documents giving nothing; and the
// launched runtime's player parts answering the editing menu's words from the bundle's resource, read
// again after a malformed one.
#include "platform/ios/runtime/runtime_strings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/host/settings/bundle.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "player/core/player/player_globals.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace ios {
namespace {

using Table = std::map<std::string, std::string>;

std::vector<uint8_t> bytesOf(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The text as UTF-16 of either byte order, with its mark (ASCII and one unit beyond it, U+00E9).
std::vector<uint8_t> utf16(const std::u16string& text, bool bigEndian) {
  std::vector<uint8_t> out = bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
  for (char16_t u : text) {
    const uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

TEST(RuntimeStrings, TheTableTakesTheLastTextOfEachNamedStringOfTheTopLevelDocument) {
  struct Case {
    const char* document;
    bool parses;
    Table table;
  };
  const Case cases[] = {
      {"<asf><str name=\"EDIT__CUT\"><val>Cut</val></str><str "
       "name=\"EDIT__COPY\"><val>Copy</val></str></asf>",
       true,
       {{"EDIT__CUT", "Cut"}, {"EDIT__COPY", "Copy"}}},
      // Several values: the last one with a text; an empty value changes nothing.
      {"<asf><str name=\"a\"><val>one</val><val>two</val><val/></str></asf>", true, {{"a", "two"}}},
      // A later string of the same name replaces it; a string without a name, other elements and nested
      // values are skipped; element names are exact.
      {"<?xml version=\"1.0\"?><asf><str name=\"a\"><val>x</val></str><str><val>y</val></str>"
       "<STR name=\"b\"><val>z</val></STR><str name=\"c\"><other><val>w</val></other></str>"
       "<str name=\"a\"><val>&amp;last</val></str></asf><asf><str name=\"d\"><val>e</val></str></asf>",
       true,
       {{"a", "&last"}, {"d", "e"}}},
      {"", true, {}},
      {"<asf><str name=\"a\"><val>x</val></str>", false, {}},
      {"<asf><str name=\"a\"><val>x</str></val></asf>", false, {}},
      {"<asf><str name=\"a><val>x</val></str></asf>", false, {}},
  };
  for (const Case& c : cases) {
    Table table;
    EXPECT_EQ(RuntimeStrings::parseTable(bytesOf(c.document), 13, &table), c.parses) << c.document;
    EXPECT_EQ(table, c.table) << c.document;
  }
  const std::u16string text = u"<asf><str name=\"EDIT__DELETE\"><val>Effac\u00E9</val></str></asf>";
  const Table expected = {{"EDIT__DELETE", "Effac\xC3\xA9"}};
  for (const std::vector<uint8_t>& bytes :
       {utf16(text, true), utf16(text, false),
        bytesOf("\xEF\xBB\xBF<asf><str name=\"EDIT__DELETE\"><val>Effac\xC3\xA9</val></str></asf>")}) {
    Table table;
    EXPECT_TRUE(RuntimeStrings::parseTable(bytes, 13, &table));
    EXPECT_EQ(table, expected);
  }
}

// The launched runtime's parts read the runtime bundle's resource once; a name it lacks gives "".
TEST(RuntimeStrings, TheRuntimesPartsAnswerTheEditingMenuWordsOfTheBundlesResource) {
  char pattern[] = "/tmp/runtime_strings_XXXXXX";
  const std::string home = mkdtemp(pattern);
  const std::filesystem::path app = std::filesystem::path(home) / "Game.app";
  const std::filesystem::path resources = app / "Versions" / "1.0" / "Resources";
  std::filesystem::create_directories(resources);
  // A malformed file at first: nothing is kept of it, and the lookup after its repair reads it again.
  std::ofstream(resources / "ContentUIText.xml", std::ios::binary)
      << "<asf><str name=\"EDIT__CUT\"><val>Cut</val></str>";
  host::Bundle::setMain(host::Bundle::load(app.string()));
  QZgc::initEntryLock();
  if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
  RuntimeEnvironment environment;
  environment.documentsDirectory = home + "/Documents";
  setRuntimeEnvironment(environment);
  TARRORuntime* runtime = getApplicationRuntime();
  runtime->launch(app.string(), app.string(), false, false, std::nullopt, 0);
  coreplayer::CorePlayer* player = runtime->player();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->globals, nullptr);
  coreplayer::PlayerParts& parts = player->globals->parts();
  EXPECT_EQ(parts.runtimeString(player, "EDIT__CUT"), "") << "an unclosed document";
  std::ofstream(resources / "ContentUIText.xml", std::ios::binary | std::ios::trunc)
      << "<asf><str name=\"EDIT__CUT\"><val>Cut</val></str></asf>";
  EXPECT_EQ(parts.runtimeString(player, "EDIT__CUT"), "Cut");
  EXPECT_EQ(parts.runtimeString(player, "EDIT__PASTE"), "");
  runShutdownHookOnce();
  setRuntimeEnvironment({});
  host::Bundle::setMain(host::Bundle::load("."));
  EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

}  // namespace
}  // namespace ios
