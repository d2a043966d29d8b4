// Fakes of the natives behind the loaders and the sandbox bridge, for the tests of their compiled
// members: each records its call in `calls()` ("name(args)"), keeps what a test inspects (the last load's
// context values) and answers what a test set. The sandbox type and the application
// domains are the real natives', of the running code.
#pragma once

#include <string>
#include <vector>

#include "vm/core/atom.h"

namespace scripts_platform::fakes {

struct LoadingFakes {
  std::vector<std::string> calls;
  bool urlLoading = false;  // a _load or _loadBytes ran and no _close or _unload since
  // The last _load, _loadBytes or _loadFilePromiseStart: its request or bytes, domain and parameters.
  korvex::Atom loaded = 0, applicationDomain = 0, parameters = 0;
  korvex::Atom args = 0;  // what LoaderInfo's _getArgs answers
};

LoadingFakes& loadingFakes();
// Roots the atoms of loadingFakes() and the stored objects; drops them (and the calls) on reset.
void resetLoadingFakes();

}  // namespace scripts_platform::fakes
