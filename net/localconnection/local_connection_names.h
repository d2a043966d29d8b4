// The names local connections meet under: a listener's full name from the name it connects with, a send's
// target name, and the method names a send may not call. Names compare ASCII case-insensitively.
#pragma once

#include <string>

namespace coreplayer {

// The full name of a listener connecting as `name` from a context of `domain` (superdomain form): a name
// that starts with "_" unchanged, any other as "domain:name". False for an empty name or one holding ":".
bool listenerName(const std::string& name, const std::string& domain, std::string* out);

// The target of a send to `name`: unchanged when it holds ":" or starts with "_", else "domain:name".
std::string targetName(const std::string& name, const std::string& domain);

// A send is refused for an empty connection name, method name or sender domain, and for the methods of the
// LocalConnection object itself ("connect", "send", "close", "domain", "allowDomain", "allowInsecureDomain",
// "onStatus", in any ASCII case).
bool sendAllowed(const std::string& connectionName, const std::string& method, const std::string& domain);

// The connection domain of content from `url` whose sandbox policy gave `policyDomain` (application and
// runtime content: "app#..." and "runtime#..."): that answer when there is one, "localhost" for file: URLs,
// else the URL's exact host or its superdomain.
std::string connectionDomain(const std::string& url, const std::string& policyDomain, bool exact);

}  // namespace coreplayer
