// The runtime's resource bundle over the files of the main bundle.
#include "platform/ios/app/runtime_bundle.h"

#include <filesystem>
#include <system_error>

#include "platform/host/plist/strings_file.h"
#include "platform/host/settings/bundle.h"
#include "platform/ios/view/languages.h"

namespace ios {

namespace {

std::optional<std::string> existing(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path.string();
  return std::nullopt;
}

}  // namespace

std::string TARRO_TARROBundle::defaultBundlePath() {
  return (std::filesystem::path(host::Bundle::main().path()) / "Versions" / "1.0").string();
}

TARRO_TARROBundle TARRO_TARROBundle::tarrobundle() {
  return TARRO_TARROBundle((std::filesystem::path(defaultBundlePath()) / "Resources").string());
}

std::optional<std::string> TARRO_TARROBundle::pathForLocalizedResource(const std::string& name) const {
  if (!resourcePath_) return std::nullopt;
  const std::filesystem::path root(*resourcePath_);
  if (std::optional<std::string> path = existing(root / name)) return path;
  const coreplayer::VexilString languages = preferredLanguages();
  const std::string list = languages.c_str();
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    const std::string tag = list.substr(at, end - at);
    at = end + 1;
    LocaleId locale;
    if (!locale.parse(tag.c_str())) continue;
    const std::string folder = std::string(locale.languageTag('_').c_str()) + ".lproj";
    if (std::optional<std::string> path = existing(root / folder / name)) return path;
  }
  return existing(root / "en.lproj" / name);
}

std::optional<std::string> TARRO_TARROBundle::pathForResource(const std::string& name,
                                                              const std::string& type) const {
  return pathForLocalizedResource(type.empty() ? name : name + "." + type);
}

bool TARRO_TARROBundle::loadNibNamed(const std::string& name) const {
  (void)pathForResource(name, "nib");
  return false;
}

std::string TARRO_TARROBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                                     const std::string& table) {
  const std::string file = (table.empty() ? std::string("Localizable") : table) + ".strings";
  auto found = resourceDictionary_.find(file);
  if (found == resourceDictionary_.end()) {
    host::PlistValue strings;
    if (std::optional<std::string> path = pathForLocalizedResource(file))
      host::readStringsFile(*path, &strings);
    found = resourceDictionary_.emplace(file, std::move(strings)).first;
  }
  if (const host::PlistValue* entry = found->second.find(key)) {
    if (const std::string* text = entry->asString()) return *text;
  }
  return value.empty() ? key : value;
}

}  // namespace ios
