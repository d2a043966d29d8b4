// The user's language list ("AppleLanguages"): the user defaults' array when they hold the key, else a list
// made from the process's own settings, in this order: the command line's language (--lang), then the
// environment's LANGUAGE (a ":"-separated list), LC_ALL and LANG. Locale names of the environment become
// language tags ("de_DE.UTF-8" gives "de-DE"; "C" and "POSIX" give "en"); the first setting that gives a
// language is used. Locale services over ICU are here too: the canonical form of a locale identifier.
#pragma once

#include <optional>
#include <string>

#include "platform/host/plist/property_list.h"

namespace host {

constexpr const char* kAppleLanguagesKey = "AppleLanguages";

// The command line's language (empty: none).
void setCommandLineLanguage(std::string language);

// The defaults' "AppleLanguages" value when it is an array (its elements may be of any type); otherwise an
// array of strings from the process's settings, or nothing when none of them names a language.
std::optional<PlistValue> appleLanguages();

// A locale name of the environment as a language tag: the codeset (".UTF-8") and modifier ("@euro") cut
// off, "_" turned into "-"; "C" and "POSIX" are "en"; empty for an empty name.
std::string languageTagOfLocaleName(const std::string& name);

// The canonical language tag of a locale identifier (ICU's canonicalisation, then its language tag);
// the text unchanged when ICU cannot read it.
std::string canonicalLocaleIdentifier(const std::string& identifier);

}  // namespace host
