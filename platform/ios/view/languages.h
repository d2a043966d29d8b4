// The user's languages for the player: `LocaleId`, a locale identifier parsed into language, script and
// region with the rules that complete a language with its script, and `preferredLanguages`, the user's
// language list as one text of tags joined by ";" (never empty), computed once per runtime. The list's
// source (the user defaults' "AppleLanguages", else the process's language settings) and the canonical form
// of each entry come from platform/host/settings/languages.h.
#pragma once

#include "player/core/util/vexil_string.h"

namespace ios {

class LocaleId {
 public:
  LocaleId() { clear(); }
  // Parses the text; a null text leaves the fields empty.
  explicit LocaleId(const char* text);

  // Components are runs of ASCII letters and digits, each followed by one separator character; the scan
  // ends at the text's end or at an empty component. Language (2 or 3 characters), then an optional
  // script (4), then an optional region (2 or 3); anything else fails. On failure all fields are empty.
  bool parse(const char* text);
  void clear();
  // The seven languages always written with their script.
  static bool needsScript(const char* language);

  // The language, then the script (for the seven, and for Chinese without a region), then the region.
  coreplayer::VexilString fullName(char separator) const;
  // The language, then the script for the seven and for Chinese; never the region.
  coreplayer::VexilString languageTag(char separator) const;

  const coreplayer::VexilString& language() const { return language_; }
  const coreplayer::VexilString& script() const { return script_; }
  const coreplayer::VexilString& region() const { return region_; }

 private:
  void completeScript();

  coreplayer::VexilString language_;
  coreplayer::VexilString script_;
  coreplayer::VexilString region_;
};

// The user's languages as full names with "-", joined by ";"; "en" when none is usable. The first call of a
// runtime reads the list; the runtime's teardown forgets it, so the next call reads it again.
coreplayer::VexilString preferredLanguages();

}  // namespace ios
