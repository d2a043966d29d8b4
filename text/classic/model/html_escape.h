// The escape of an attribute value inside the double quotes of the HTML subset's markup: `&`, `<`, `>` and
// `"` become entities, so that a value cannot end its attribute or add others; everything else is written
// as it stands. The reader decodes these entities, so escaped values read back as they were.
#pragma once

#include <string>

namespace textclassic {

inline void appendEscapedAttribute(std::string& out, const std::string& value) {
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace textclassic
