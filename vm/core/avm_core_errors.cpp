// The core's error texts: the "Error #<id>" heading, the message that follows it while a debugger is
// attached, and the substitution of the caller's argument texts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/platform_services.h"
#include "vm/lib/vm_string.h"

namespace korvex {

String* AvmCore::getErrorMessage(int32_t id) {
  String* text = concatStrings(newConstantStringLatin1("Error #"), internInt(id));
  if (!debugger_) return text;
  const char* message = findErrorMessage(id, languageIndex());
  if (!message) return text;
  text = concatStrings(text, newConstantStringLatin1(": "));
  return concatStrings(text, newStringUTF8Cstr(message));
}

String* AvmCore::formatErrorMessage(int32_t id, String* a1, String* a2, String* a3) {
  String* m = getErrorMessage(id);
  if (!m) return emptyString();
  StringUtf8Buffer message(m);
  // The buffers live to the end of the call; a null argument stays null so that its placeholder vanishes.
  StringUtf8Buffer b1(a1), b2(a2), b3(a3);
  std::string out = substitutePlaceholders(message.c_str(), a1 ? b1.c_str() : nullptr,
                                           a2 ? b2.c_str() : nullptr, a3 ? b3.c_str() : nullptr);
  return newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int32_t>(out.size()));
}

void AvmCore::exitIfVerifyOnly(int32_t id, String* a1, String* a2, String* a3) {
  if (!options_.verifyOnly) return;
  StringUtf8Buffer message(formatErrorMessage(id, a1, a2, a3));
  std::string line = "VERIFY FAILED: " + std::string(message.c_str(), size_t(message.length())) + "\n";
  consoleWrite(line.c_str());
  std::fflush(stdout);
  std::_Exit(1);
}

}  // namespace korvex
