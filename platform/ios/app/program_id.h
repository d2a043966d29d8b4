// The program id of an application and publisher id pair. The ids are validated by the length query of the
// id computation; since the computation itself is not available on this platform, the query never answers a
// length and the program id is always null.
#pragma once

#include <string>

namespace korvex {
class AvmCore;
class String;
}  // namespace korvex

namespace ios {

// -1 for an invalid application id (empty, 213 bytes or longer, or holding anything but ASCII letters,
// digits, "." and "-"), -2 for an invalid publisher id (neither empty nor 40 hexadecimal digits followed by
// ".1"), -3 for valid ids (no computation here).
int programIdLength(const std::string& applicationId, const std::string& publisherId);

// Null when either id is null, and otherwise too (only a positive length would lead on to an id).
korvex::String* computeProgramId(korvex::AvmCore* core, korvex::String* applicationId,
                                 korvex::String* publisherId);

}  // namespace ios
