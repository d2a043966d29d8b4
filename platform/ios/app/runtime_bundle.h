// TARRO_TARROBundle: the runtime's own resource bundle, "Versions/1.0/Resources" under the main bundle (where
// "ContentUIText.xml" and the language folders "<tag>.lproj/Localizable.strings" live). It finds a resource
// for the user's languages and answers localised strings from the language folders' strings tables, each
// table read once and kept.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/host/plist/property_list.h"

namespace ios {

class TARRO_TARROBundle {
 public:
  // The main bundle's path followed by "Versions/1.0".
  static std::string defaultBundlePath();
  // A bundle whose resource path is defaultBundlePath() + "/Resources".
  static TARRO_TARROBundle tarrobundle();

  TARRO_TARROBundle() = default;
  explicit TARRO_TARROBundle(std::optional<std::string> resourcePath)
      : resourcePath_(std::move(resourcePath)) {}

  // The resource itself when it exists; else the first "<tag>.lproj/<name>" that exists, for the user's
  // languages in order (the language tag with "_": "sr_Latn", "zh_Hant", "en"); else "en.lproj/<name>"; else
  // nothing. Nothing without a resource path.
  std::optional<std::string> pathForLocalizedResource(const std::string& name) const;
  // The name with `type` as its extension, then pathForLocalizedResource.
  std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;
  // Looks the nib up and answers false: nib files are never loaded.
  bool loadNibNamed(const std::string& name) const;
  // The key's string in the table ("Localizable" when none or an empty one is given); when the key is not
  // there, `value` when it is not empty, else the key.
  std::string localizedStringForKey(const std::string& key, const std::string& value,
                                    const std::string& table = std::string());

  const std::optional<std::string>& resourcePath() const { return resourcePath_; }
  // The tables read so far, by file name ("Localizable.strings").
  const std::map<std::string, host::PlistValue>& resourceDictionary() const { return resourceDictionary_; }

 private:
  std::optional<std::string> resourcePath_;
  std::map<std::string, host::PlistValue> resourceDictionary_;
};

}  // namespace ios
