// Header text as it travels through the URL loader: one C string whose lines are "name: value", always
// ending in a line break. HttpHeaders owns such a text, built from a starter's text in one of three modes,
// and answers the header names and a header's value. Beside it stand the tests a request's headers pass
// before a cross-domain load (only simple headers) and the rule for forwarding a page as the Referer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace coreplayer {

class HttpHeaders {
 public:
  // Mode 0 takes the text as it is; mode 1 makes it the value of Content-Type; mode 2 drops its first line
  // (the starter's content type). Any other mode, or a null or empty text, gives no headers.
  HttpHeaders(const char* text, int32_t mode);
  virtual ~HttpHeaders() = default;

  bool hasHeaders() const { return text_.has_value(); }
  // The text, or null.
  const char* text() const { return text_ ? text_->c_str() : nullptr; }
  // The names in text order; none when the last part of the text holds no ':'.
  std::optional<std::vector<std::string>> parseLines() const;
  // Every value of the header (ASCII case-insensitive name) joined by ", "; false when none is found.
  bool getValue(const char* name, std::string* out) const;

 private:
  std::optional<std::string> text_;
};

// True when every line is Accept, Accept-Language, Content-Language, or a Content-Type of form data,
// multipart form data (which sets *isMultipart) or plain text. Null or empty text is simple.
bool isSimpleHeaderSet(const char* headerText, bool* isMultipart);

// Whether a page at `refererUrl` may be named as the Referer of a request for `requestUrl`: an https page
// only to https, plain http and application pages always, local files never.
bool mayForwardReferer(const char* requestUrl, const char* refererUrl);

}  // namespace coreplayer
