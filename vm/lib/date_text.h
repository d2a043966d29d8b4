// The texts of dates: the seven text forms of a time value (toString, toDateString, toTimeString, the three
// locale forms and toUTCString) and the parser behind Date.parse and the one-string Date constructor.
// Both work on bare code units; the String forms wrap them for the Date natives.
#pragma once

#include <cstdint>

namespace korvex {

class AvmCore;
class String;

// The text forms, in the index order the Date natives use.
enum DateTextForm : int32_t {
  kDateFormFull = 0,    // "Sun Jan 5 13:04:09 GMT+0100 2020"
  kDateFormDate,        // "Sun Jan 5 2020"
  kDateFormTime,        // "13:04:09 GMT+0100"
  kDateFormLocale,      // "Sun Jan 5 2020 01:04:09 PM"
  kDateFormLocaleDate,  // "Sun Jan 5 2020"
  kDateFormLocaleTime,  // "01:04:09 PM"
  kDateFormUTC,         // "Sun Jan 5 12:04:09 2020 UTC"
  kDateFormCount,
};

// Room for the longest form with any year the calendar can give.
inline constexpr int32_t kDateTextCapacity = 96;

// Writes form `form` of time value t into out (0-terminated, at most capacity - 1 units) and answers its
// length. NaN gives "Invalid Date"; forms 0 to 5 show local time, form 6 UTC. A form outside 0 to 6
// writes the full form.
int32_t formatDateText(double t, int32_t form, char16_t* out, int32_t capacity);
// The same as a script string.
String* formatDateString(AvmCore* core, double t, int32_t form);

// The time value a date text stands for, NaN when it does not parse (see date_text.cpp for the grammar).
// Not clipped.
double parseDateUnits(const char16_t* units, int32_t length);
double parseDateUnits(const uint8_t* units, int32_t length);
double parseDateString(String* s);

}  // namespace korvex
