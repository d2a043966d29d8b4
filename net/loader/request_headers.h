// The header text of a script request: the content type (or the form default) on the first line, then
// "name: value" for each header the script gave. Names and values are checked: a value must be printable
// ASCII, a name may hold no control character, space, ":" or byte above 126, and "_" in a name becomes
// "-". Without a filter the reserved names (the connection's own, the methods, "Sec-" and the like) are
// refused; with one, a name is kept unless the filter drops it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

struct RequestHeaderText {
  std::string text;
  bool contentTypeGiven = false;  // the caller supplied a content type (its own, or a Content-Type header)
};

// The refused text (a name, a value or the content type) of a header that may not be set; the builder
// reports it through `refuse` (which raises ArgumentError 2096 and does not return) or, without one,
// drops the pair.
using HeaderRefusal = std::function<void(const std::string& refused)>;
// True for a header name to drop.
using HeaderFilter = std::function<bool(const std::string& name)>;

// Pairs with an empty name or value are skipped; a later pair of the same name replaces the earlier value.
RequestHeaderText buildHttpHeaders(const std::optional<std::string>& contentType,
                                   const std::vector<std::pair<std::string, std::string>>& pairs,
                                   const HeaderRefusal& refuse, const HeaderFilter& filter);

}  // namespace coreplayer
