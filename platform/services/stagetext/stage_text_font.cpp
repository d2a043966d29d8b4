#include "platform/services/stagetext/stage_text_font.h"

#include <strings.h>

#include <mutex>

#include "platform/services/stagetext/font_style_table.h"
#include "text/classic/device/cg_text_device.h"

namespace stagetext {

namespace {

std::mutex tableLock;
std::map<std::string, std::string>& table() {
  static std::map<std::string, std::string> fonts;
  return fonts;
}
bool tableFilled = false;

bool sameIgnoringAsciiCase(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

bool containsAny(const std::string& name, std::initializer_list<const char*> parts) {
  for (const char* part : parts) {
    if (name.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void AppFontTable::fillOnce(const host::PlistValue* appFonts) {
  std::lock_guard<std::mutex> lock(tableLock);
  if (tableFilled) return;
  tableFilled = true;
  const host::PlistValue::Array* files = appFonts ? appFonts->asArray() : nullptr;
  if (!files) return;
  for (const host::PlistValue& file : *files) {
    const std::string* text = file.asString();
    if (!text) continue;
    size_t dot = text->find('.');
    if (dot == std::string::npos) continue;
    size_t end = text->find('.', dot + 1);
    table()[text->substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1)] =
        text->substr(0, dot);
  }
}

bool AppFontTable::lookup(const std::string& family, std::string* name) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto it = table().find(family);
  if (it == table().end()) return false;
  *name = it->second;
  return true;
}

std::map<std::string, std::string> AppFontTable::contents() {
  std::lock_guard<std::mutex> lock(tableLock);
  return table();
}

std::string chooseStageTextFontName(const std::string& family, bool bold, bool italic,
                                    const FamilyMembers& members, const std::string& systemFontName) {
  std::string name = family;
  AppFontTable::lookup(family, &name);
  if (name.empty()) {
    name = systemFontName;
    if (sameIgnoringAsciiCase(name, ".HelveticaNeueUI") ||
        sameIgnoringAsciiCase(name, ".HelveticaNeueInterface-Regular"))
      name = "Helvetica Neue";
    else if (sameIgnoringAsciiCase(name, ".SFUIText") || sameIgnoringAsciiCase(name, ".SFUIText-Regular"))
      name = "SFUIText";
  }
  name = textclassic::mapGenericFontName(name);
  const char* style = fontStyleTable(name.c_str(), bold, italic);
  std::string styled = style ? style : name;
  if ((bold || italic) && sameIgnoringAsciiCase(styled, name.c_str()) && members) {
    for (const std::string& member : members(name)) {
      bool weight = containsAny(member, {"Bold", "Wide", "Medium", "Black"});
      bool slant = containsAny(member, {"Italic", "Oblique"});
      if (weight == bold && slant == italic) return member;
    }
  }
  return styled;
}

}  // namespace stagetext
