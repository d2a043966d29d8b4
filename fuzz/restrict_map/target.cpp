// Arbitrary restrict patterns and replacement texts (UTF-16 units) through the restrict map and the change
// filter of the native text inputs, and through the change filter of the native input over a classic text
// field (the field's own restrict set and maxChars). No pattern lets everything through, a map that could
// not be built lets nothing through while enabled, and a disabled map lets everything through; the classic
// filter admits a change only when its length keeps the limit and each unit passes the field's set.
// Input: byte 0 the switches, bytes 1-4 maxChars, byte 5 the pattern's length in units, then the pattern's
// units and the replacement's units (little-endian).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/services/softkeyboard/classic_edit_layout.h"
#include "platform/services/stagetext/restrict_map.h"
#include "platform/services/stagetext/text_change_filter.h"
#include "tests/support/movie_test_env.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_conversion.h"
#include "text/classic/model/text_host.h"

namespace {

std::u16string unitsOf(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); i++) units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  return units;
}

// The filter of the native input over a classic field: always strict about maxChars, the field's restrict
// set from the pattern as UTF-8.
[[gnu::noinline]] void classicFieldFilter(tarro::testing::MovieTestEnv& env, const std::u16string& pattern,
                                          const std::u16string& replacement, int32_t maxChars,
                                          uint8_t switches) {
  static textclassic::TextHost host;
  textclassic::RichEdit* field = textclassic::RichEdit::create(env.gc(), &host, nullptr, 10, 0);
  std::string utf8;
  textclassic::encodeUtf8Units(pattern.data(), int32_t(pattern.size()), &utf8);
  field->setRestrict(utf8.c_str());
  const uint32_t currentLength = switches >> 4;
  const uint32_t range = std::min(uint32_t(switches >> 1) & 3, currentLength);
  if (!softkeyboard::classicChangeAllowed(*field, maxChars, currentLength, range, replacement)) return;
  if (!stagetext::textChangeAllowed({currentLength, range, replacement}, maxChars, true, nullptr))
    std::abort();
  if (!field->passesRestrict(reinterpret_cast<const uint16_t*>(replacement.data()),
                             int32_t(replacement.size()), true))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  uint8_t switches = data[0];
  int32_t maxChars;
  std::memcpy(&maxChars, data + 1, sizeof maxChars);
  size_t patternBytes = std::min<size_t>(size_t(data[5]) * 2, size - 6);
  std::u16string pattern = unitsOf(data + 6, patternBytes);
  std::u16string replacement = unitsOf(data + 6 + patternBytes, size - 6 - patternBytes);
  bool strict = (switches & 1) != 0;
  uint32_t currentLength = switches >> 4;
  stagetext::TextChange change{currentLength, uint32_t(switches >> 1) & 3, replacement};

  bool lengthAllowed = stagetext::textChangeAllowed(change, maxChars, strict, nullptr);
  if (!stagetext::textChangeAllowed(change, 0, strict, nullptr)) std::abort();

  stagetext::RestrictMap map(pattern.data(), static_cast<uint32_t>(pattern.size()), true);
  bool allowed = stagetext::textChangeAllowed(change, maxChars, strict, &map);
  if (allowed && !lengthAllowed) std::abort();
  for (char16_t unit : replacement) {
    bool ignoring = map.isCharAvailable(unit, true);
    if (map.isCharAvailable(unit, false) && !ignoring) std::abort();
  }

  {
    stagetext::RestrictMap::FailAllocationsForTesting failing;
    stagetext::RestrictMap failed(pattern.data(), static_cast<uint32_t>(pattern.size()), true);
    if (!replacement.empty() && stagetext::textChangeAllowed(change, 0, strict, &failed)) std::abort();
    failed.setEnabled(false);
    if (!stagetext::textChangeAllowed(change, 0, strict, &failed)) std::abort();
  }
  static tarro::testing::MovieTestEnv env;
  classicFieldFilter(env, pattern, replacement, maxChars, switches);
  // The field is collected memory: a full collection runs its finaliser before the next input.
  env.gc()->collect();
  return 0;
}
