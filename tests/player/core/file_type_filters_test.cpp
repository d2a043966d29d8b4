// The type filters of file dialogs and the default name of a download.
#include "player/core/file/file_type_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace coreplayer {
namespace {

TypeFilterElement filter(const char* description, const char* extension, const char* macType = nullptr) {
  TypeFilterElement e;
  e.isObject = true;
  e.description = description;
  e.extension = extension;
  if (macType) e.macType = macType;
  return e;
}

TEST(FileTypeFilters, AcceptedListsAreTriplesEndedByFourEmptyStrings) {
  EXPECT_EQ(buildFileFilters({filter("Text", "*.txt;*.md"), filter("Images", "*.png")}),
            (FileFilterList{"Text", "*.txt;*.md", "", "Images", "*.png", "", "", "", "", ""}));
  EXPECT_EQ(buildFileFilters({filter("Text", "*.txt", "TEXT"), filter("Images", "*.png", "PNGf")}),
            (FileFilterList{"Text", "*.txt", "TEXT", "Images", "*.png", "PNGf", "", "", "", ""}));
  EXPECT_TRUE(buildFileFilters(std::vector<TypeFilterElement>(kMaxTypeFilters, filter("a", "*.a"))));
}

TEST(FileTypeFilters, ABrokenRuleRejectsTheWholeList) {
  TypeFilterElement notAnObject = filter("Text", "*.txt");
  notAnObject.isObject = false;
  const std::vector<std::vector<TypeFilterElement>> rejected = {
      {},
      std::vector<TypeFilterElement>(kMaxTypeFilters + 1, filter("a", "*.a")),  // 1024 elements
      {filter("Text", "*.txt"), filter("Images", "*.png", "PNGf")},             // macType on the second only
      {filter("Text", "*.txt", "TEXT"), filter("Images", "*.png")},             // on the first only
      {filter("Text", "*.txt", "")},                                            // an empty macType
      {filter("Text", "*.txt"), filter("", "*.png")},                           // an empty description
      {filter("Text", "*.txt"), filter("Images", "")},                          // an empty extension
      {filter("Text", "*.txt"), notAnObject},
  };
  for (size_t i = 0; i < rejected.size(); i++) EXPECT_FALSE(buildFileFilters(rejected[i])) << i;
  TypeFilterElement missing;
  missing.isObject = true;
  missing.description = "Text";
  EXPECT_FALSE(buildFileFilters({missing})) << "no extension";
}

TEST(FileTypeFilters, ADownloadsDefaultNameIsItsPathsLastComponent) {
  struct Case {
    const char* path;
    int32_t result;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{{"/files/a.txt?x", 0, "a.txt"},
                                         {"/files/report.pdf", 0, "report.pdf"},
                                         {"/files/", -3, ""},
                                         {"/files/?x", -3, ""},
                                         {"noseparator", -3, ""},
                                         {"/files/a*b.txt", -4, ""},
                                         {"/files/100%.txt", -4, ""}}) {
    std::string name;
    EXPECT_EQ(defaultDownloadName(c.path, &name), c.result) << c.path;
    if (c.result == 0) EXPECT_EQ(name, c.name) << c.path;
  }
  for (const char* bad : {"a/b", "a:b", "a*", "a?", "a<", "a>", "a%", "a|", "a\\", "a\"", "a\tb"})
    EXPECT_FALSE(isValidFileName(bad)) << bad;
  EXPECT_TRUE(isValidFileName("Grüße.txt"));
}

}  // namespace
}  // namespace coreplayer
