// The runtime's resource bundle: where a localised resource is looked for, in the order of the user's
// languages, and the strings tables behind localised strings.
#include "platform/ios/app/runtime_bundle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/settings/languages.h"
#include "platform/host/settings/user_defaults.h"
#include "platform/ios/runtime/application_runtime.h"

namespace fs = std::filesystem;

namespace ios {
namespace {

class RuntimeBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tarro_bundle_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    host::UserDefaults::standard().setObject(
        host::kAppleLanguagesKey,
        host::PlistValue::array({host::PlistValue::string("sr-Latn-RS"), host::PlistValue::string("zh-TW")}));
    runtime::deleteRegisteredDeleteables();
  }
  void TearDown() override {
    host::UserDefaults::standard().remove(host::kAppleLanguagesKey);
    runtime::deleteRegisteredDeleteables();
    fs::remove_all(root_);
  }
  void write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }
  fs::path root_;
};

TEST_F(RuntimeBundle, ResourceItselfThenEachLanguageFolderThenEnglish) {
  const TARRO_TARROBundle bundle(root_.string());
  const char* const candidates[] = {"en.lproj/UI.xml", "zh_Hant.lproj/UI.xml", "sr_Latn.lproj/UI.xml",
                                    "UI.xml"};
  for (const char* file : candidates) write(file, "x");
  // Remove the winner each time: the next candidate in the order answers.
  for (int i = 3; i >= 0; --i) {
    EXPECT_EQ(bundle.pathForLocalizedResource("UI.xml"), at(candidates[i]));
    fs::remove(root_ / candidates[i]);
  }
  EXPECT_EQ(bundle.pathForLocalizedResource("UI.xml"), std::nullopt);
  // The tag's region is never part of the folder name.
  write("zh_TW.lproj/UI.xml", "x");
  EXPECT_EQ(bundle.pathForLocalizedResource("UI.xml"), std::nullopt);
  EXPECT_EQ(TARRO_TARROBundle().pathForLocalizedResource("UI.xml"), std::nullopt);
  write("sr_Latn.lproj/Main.nib", "x");
  EXPECT_EQ(bundle.pathForResource("Main", "nib"), at("sr_Latn.lproj/Main.nib"));
  EXPECT_FALSE(bundle.loadNibNamed("Main"));
}

TEST_F(RuntimeBundle, LocalizedStringsFromTheDefaultTableInEveryEncoding) {
  const std::string utf8 = "\"ok\" = \"U redu\";\n\"cancel\" = \"Otka\xC5\xBEi\";\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // The same table as UTF-16 of both orders ("\u017E" is the one unit beyond ASCII).
  const std::u16string text = u"\"ok\" = \"U redu\";\n\"cancel\" = \"Otka\u017Ei\";\n";
  for (char16_t u : text) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  for (const std::string& bytes : {utf8, le, be}) {
    write("sr_Latn.lproj/Localizable.strings", bytes);
    TARRO_TARROBundle bundle(root_.string());
    EXPECT_EQ(bundle.localizedStringForKey("ok", ""), "U redu");
    EXPECT_EQ(bundle.localizedStringForKey("cancel", "", ""), "Otka\xC5\xBEi");
    EXPECT_EQ(bundle.localizedStringForKey("cancel", "", "Localizable"), "Otka\xC5\xBEi");
    // A missing key: the value when it is not empty, else the key.
    EXPECT_EQ(bundle.localizedStringForKey("help", "Help"), "Help");
    EXPECT_EQ(bundle.localizedStringForKey("help", ""), "help");
    EXPECT_EQ(bundle.resourceDictionary().count("Localizable.strings"), 1u);
  }
  // A table that is not there answers as a missing key.
  TARRO_TARROBundle bundle(root_.string());
  EXPECT_EQ(bundle.localizedStringForKey("ok", "", "Other"), "ok");
}

}  // namespace
}  // namespace ios
