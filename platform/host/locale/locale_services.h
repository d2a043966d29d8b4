// The platform's locale services that the globalization library stands on, over ICU: the device's current
// locale, the locales the platform offers (in ICU's order), and whether a calendar exists for an identifier.
// Tests install a fixed current locale and available list (ties in matching go to the earlier entry).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host::locale {

// The first of the user's languages (host::appleLanguages), read once; else ICU's default locale.
std::string currentLocaleIdentifier();
// Tests: the current locale from now on (nullopt: the user's languages again, read afresh).
void setCurrentLocaleIdentifier(std::optional<std::string> identifier);

// Every locale identifier ICU offers, in its order.
std::vector<std::string> availableLocaleIdentifiers();
// Tests: the list answered from now on (nullopt: ICU's again).
void setAvailableLocaleIdentifiers(std::optional<std::vector<std::string>> identifiers);

// Whether a calendar can be made for the identifier with its "calendar" keyword.
bool calendarExists(const std::string& identifier);

}  // namespace host::locale
