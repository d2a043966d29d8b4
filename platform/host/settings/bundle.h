// The application bundle: a directory with an Info.plist, read once. The main program names the main bundle
// before anything reads settings; until then the main bundle is the current directory.
#pragma once

#include <string>

#include "platform/host/plist/property_list.h"

namespace host {

class Bundle {
 public:
  Bundle() = default;
  // Reads `directory`/Info.plist. A missing or malformed Info.plist gives an empty dictionary (its status
  // goes to *status), so every setting takes its default.
  static Bundle load(const std::string& directory, PlistStatus* status = nullptr);
  // A bundle with the given dictionary (tests, and programs that build their settings in memory).
  static Bundle withInfo(const std::string& directory, PlistValue info);

  static const Bundle& main();
  static void setMain(Bundle bundle);

  const std::string& path() const { return path_; }
  // The last component of the path ("Game.app").
  std::string folderName() const;
  // "CFBundleExecutable" when it is a string, else the folder name without its extension ("Game").
  std::string executableName() const;
  const PlistValue& info() const { return info_; }
  // A key of Info.plist, or null.
  const PlistValue* infoValue(const std::string& key) const { return info_.find(key); }
  std::string resourcePath(const std::string& relative) const;

 private:
  std::string path_ = ".";
  PlistValue info_ = PlistValue::dict();
};

}  // namespace host
