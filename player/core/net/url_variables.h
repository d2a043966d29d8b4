// URL-encoded variables: the parser that turns "name=value&name=value" text (a movie URL's query, its
// parameters, the response of a legacy variable load) into variables on a legacy object and, optionally,
// properties on a script VM object; the decoding of one character with the version rules for UTF-8, the
// system code page and escapes; the two switches the text itself can carry ("clicktag", "useCodepage").
// The objects and the player's event listeners are seen through the small interfaces below, which the core
// player and the two script engines implement.
#pragma once

#include <cstdint>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

// The legacy object the variables are set on, held by the caller through a weak handle.
class UrlVariableObject {
 public:
  virtual ~UrlVariableObject() = default;
  // False once the weak handle no longer names a live object.
  virtual bool isAlive() const = 0;
  // name and value are UTF-8 in the internal text form.
  virtual void setVariable(const char* name, const char* value) = 0;
};

// The script VM object: the name is interned as a VM string and the property of that name set to the value
// as a VM string.
class UrlPropertyObject {
 public:
  virtual ~UrlPropertyObject() = default;
  virtual void setStringProperty(const char* name, const char* value) = 0;
};

// The player's event listeners, told about a text that carries a "clicktag" parameter.
class ClickTagNotifier {
 public:
  virtual ~ClickTagNotifier() = default;
  virtual void notifyClickTag(const char* text) = 0;
};

// Decodes the character (or escape, or UTF-8 sequence) at p into out; answers the position after what was
// consumed. p must not be at the end of the text.
//  - keepNul: "%00" stays the three characters (as it always does for content above version 8);
//  - keepSpecial: '+' stays '+', and escapes of '%', '&', '+', '=' stay as they are;
//  - gather: a run of escapes is one byte run in the system code page, converted to UTF-8 as a whole.
const char* decodeUrlChar(const char* p, VexilString& out, int32_t version, bool useCodepage, bool keepNul,
                          bool keepSpecial, bool gather);

// Sets the variables of text on object (and on vmObject when given). Nothing happens without an object or
// a text. fromPlayer: the text came from the player itself (movie parameters), whose "useCodepage" switch
// is honoured only when the text holds an escape. stopAtHash: a '#' ends the text (a URL's fragment).
void decodeUrlVariables(UrlVariableObject* object, const char* text, bool useCodepage, int32_t version,
                        bool fromPlayer, bool gather, UrlPropertyObject* vmObject, bool stopAtHash,
                        ClickTagNotifier* listeners);

// The part of a movie URL after its last '/', or "Unknown" when the URL is missing or has no '/'.
VexilString movieFileNameOf(const char* url);

}  // namespace coreplayer
