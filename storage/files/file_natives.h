// What the file natives share with the stream and store natives and with tests: the privilege check that
// guards every file operation, the application's identifiers, the choice of file-URL conversion, and the
// destination rule of the two-file operations.
#pragma once

#include <string>

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

class CorePlayer;
class FileReferenceObject;
class PlayerAvmCore;
class SecurityContext;

// Returns when the calling code holds the privilege (a vexil.system::SecurityPrivilege value), else throws
// SecurityError 3001 naming it. Code of the application sandbox and of the runtime holds every file
// privilege.
void checkPrivilege(PlayerAvmCore* core, const char* privilege);
// Tests replace the check (null restores the sandbox rule).
using PrivilegeCheck = void (*)(PlayerAvmCore* core, const char* privilege);
void setPrivilegeCheck(PrivilegeCheck check);

// The application descriptor's "id" and "publisherID"; empty when there is none.
std::string applicationIdOf(CorePlayer* player);
std::string publisherIdOf(CorePlayer* player);
// The string's text in UTF-8.
std::string utf8Of(korvex::String* s);
// The calling code's security context (the running code's, else the player's current one, else the root
// movie's), and its URL (empty without one).
SecurityContext* callingSecurityContext(PlayerAvmCore* core);
std::string callingContextUrl(PlayerAvmCore* core);
// Whether the running content converts paths and file URLs with full escaping.
bool usesEscapedFileUrls(PlayerAvmCore* core);

// TypeError 2007 naming "destination" for null, 2037 for a destination without a path.
void requireDestination(korvex::ScriptObject* caller, FileReferenceObject* destination);

}  // namespace coreplayer
