// The font name of a stage text: the family given by the script, translated through the application's font
// table, the system font's name when there is none, the generic device names mapped, then the style's font
// name (bold, italic) from the style table or, for a family the table does not know, the first member of
// the family whose name carries the asked weight and slant.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/plist/property_list.h"

namespace stagetext {

// Each entry of the Info.plist's "UIAppFonts" (a font file name) split at "." into name and extension:
// the name is stored under the extension as the key. Filled once per process; later calls keep the first.
class AppFontTable {
 public:
  static void fillOnce(const host::PlistValue* appFonts);
  // The stored name for `family`; false when the table has no entry for it.
  static bool lookup(const std::string& family, std::string* name);
  static std::map<std::string, std::string> contents();
};

// The font names of one family, in order (the host's font list).
using FamilyMembers = std::function<std::vector<std::string>(const std::string& family)>;

// `systemFontName` is the system font's name, used when no family is given.
std::string chooseStageTextFontName(const std::string& family, bool bold, bool italic,
                                    const FamilyMembers& members, const std::string& systemFontName);

}  // namespace stagetext
