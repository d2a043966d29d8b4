// What typed and pasted text must pass before it is stored: the restrict pattern (a set of allowed code
// units built per insertion), the glyphs of the embedded font (a missing letter may come in its other
// case), and maxChars; then typing a character, with the script's "textInput" event first.
#include <algorithm>
#include <string>
#include <vector>

#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_conversion.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

namespace {

bool isAsciiLetter(uint16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

uint16_t otherCase(uint16_t c) {
  return static_cast<uint16_t>(c ^ 0x20);
}

}  // namespace

void RestrictSet::build(const std::u16string& pattern, bool active, int32_t version) {
  restrictActive = active;
  swfVersion = version;
  bits.clear();
  if (pattern.empty()) return;
  bits.assign(65536 / 8, 0);
  auto set = [this](uint32_t c, bool allow) {
    if (allow)
      bits[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
    else
      bits[c >> 3] &= static_cast<uint8_t>(~(1u << (c & 7)));
  };
  size_t i = 0;
  bool allow = true;
  if (pattern[0] == u'^') {
    std::fill(bits.begin(), bits.end(), 0xFF);
    allow = false;
    i = 1;
  }
  uint32_t previous = 0;
  bool range = false;
  for (; i < pattern.size(); i++) {
    uint16_t c = pattern[i];
    if (c == u'^') {
      allow = !allow;
      continue;
    }
    if (c == u'-') {
      range = true;
      continue;
    }
    if (c == u'\\') {
      if (++i >= pattern.size()) break;
      c = pattern[i];
    }
    if (range) {
      for (uint32_t k = previous; k <= c; k++) set(k, allow);
      previous = 0;
      range = false;
    } else {
      set(c, allow);
      previous = c;
    }
  }
}

bool RestrictSet::allows(uint16_t c) const {
  return !bits.empty() && (bits[c >> 3] & (1u << (c & 7))) != 0;
}

void RichEdit::setRestrict(const char* text) {
  if (text && *text) {
    restrictText = decodeUtf8(text, static_cast<int32_t>(std::char_traits<char>::length(text)));
    hasRestrict = true;
  } else if (swfVersion < 9) {
    if (!restrictText.empty()) restrictText.clear();
  } else {
    restrictText.clear();
    hasRestrict = true;
  }
}

bool RichEdit::passesRestrict(const uint16_t* units, int32_t n, bool check) const {
  if (!check || n <= 0) return true;
  RestrictSet set;
  set.build(restrictText, hasRestrict, swfVersion);
  if (swfVersion >= 9 ? !hasRestrict : set.bits.empty()) return true;
  for (int32_t i = 0; i < n; i++) {
    uint16_t c = units[i];
    if (isLineEnd(c) || set.allows(c) || (isAsciiLetter(c) && set.allows(otherCase(c)))) continue;
    return false;
  }
  return true;
}

std::u16string RichEdit::filterInput(const std::u16string& units, bool fromUser) {
  RestrictSet set;
  set.build(restrictText, hasRestrict, swfVersion);
  const bool filter =
      embedFonts() || (swfVersion >= 9 ? !restrictText.empty() || hasRestrict : !set.bits.empty());
  if (!filter) return units;
  EDevice::Pass pass(device.get());
  device->selectFormat(&charFormat, swfVersion);
  auto hasGlyph = [this](uint16_t c) {
    std::vector<uint16_t> g = device->glyphIndices(&c, 1);
    return !g.empty() && g[0] != 0xFFFF;
  };
  std::u16string out;
  out.reserve(units.size());
  for (uint16_t ch : units) {
    bool keep = true;
    if (embedFonts()) {
      keep = hasGlyph(ch);
      if (!keep && fromUser && isAsciiLetter(ch) && hasGlyph(otherCase(ch))) {
        ch = otherCase(ch);
        keep = true;
      }
      if (!keep && !fromUser && swfVersion >= 6) keep = true;
    }
    if (fromUser && set.restrictActive && !set.allows(ch) && !isLineEnd(ch)) {
      if (isAsciiLetter(ch)) {
        ch = otherCase(ch);
        keep = set.allows(ch);
      } else {
        keep = false;
      }
    }
    if (keep || isLineEnd(ch)) out.push_back(ch);
  }
  return out;
}

bool RichEdit::insertUnits(const std::u16string& units, bool fromUser) {
  if (units.empty() && swfVersion < 8) return false;
  std::u16string kept = filterInput(units, fromUser);
  const bool overwrite = fromUser && host && !host->insertMode();
  if (fromUser && maxChars > 0) {
    const int64_t selected = std::abs(selectionEnd - selectionStart);
    const int64_t room = std::max<int64_t>(0, maxChars - (length - selected));
    kept.resize(fittingInsertion(kept, overwrite, room));
    if (kept.empty()) return false;
  }
  replaceSelection(kept, overwrite);
  return !kept.empty();
}

bool RichEdit::typeChar(uint16_t unit) {
  if (isReadOnly()) return false;
  if (swfVersion >= 6) {
    std::string text;
    const char16_t u = unit;
    encodeUtf8Units(&u, 1, &text);
    if (host && !host->dispatchTextInput(this, text)) return false;
  } else if (unit == 0) {
    return false;
  }
  bool inserted = insertUnits(std::u16string(1, unit), true);
  scrollToCaret();
  return inserted;
}

}  // namespace textclassic
