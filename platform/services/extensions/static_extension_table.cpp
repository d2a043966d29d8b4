// The application's table of linked extension entry points. It is empty until the application links an
// extension; a program that links extensions of its own (each test program with its test extensions)
// defines the table strongly, which replaces this one.
#include "platform/services/extensions/extension.h"

namespace coreplayer {

[[gnu::weak]] extern const StaticExtensionSymbol StaticExtensionSymbolTable[] = {
    {nullptr, nullptr},
};

}  // namespace coreplayer
