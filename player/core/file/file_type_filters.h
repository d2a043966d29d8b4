// The type filters a file dialog receives, built from a script's type list, and the file-name rules of the
// file references: the default name of a download and the characters a file name may not hold.
//
// A type list is untrusted script data: its length is checked before anything is read, and an element
// that breaks a rule rejects the whole list rather than giving a dialog part of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace coreplayer {

// One element of a type list as the list's world reads it: whether it is an object, and the text values of
// its "description", "extension" and "macType" properties (none when the property is missing).
struct TypeFilterElement {
  bool isObject = false;
  std::optional<std::string> description;
  std::optional<std::string> extension;
  std::optional<std::string> macType;
};

// The filter list of a dialog: for each filter its description, its extension patterns (passed unchanged)
// and its macType (empty when the list carries none), then four empty strings that end the list.
using FileFilterList = std::vector<std::string>;

// The most elements a type list may have.
inline constexpr size_t kMaxTypeFilters = 1023;

// The filter list of a type list of `count` elements, read one at a time through `element` (called only
// for a count of 1 to 1023); none when the list is rejected: an element that is no object, a missing or
// empty description or extension, a macType on some elements but not on all (the first decides), or an
// empty macType.
// The script world's lists may hold up to `maxCount` elements.
std::optional<FileFilterList> buildFileFilters(size_t count,
                                               const TypeFilterElement& (*element)(void*, size_t), void* list,
                                               size_t maxCount = kMaxTypeFilters);
std::optional<FileFilterList> buildFileFilters(const std::vector<TypeFilterElement>& elements,
                                               size_t maxCount = kMaxTypeFilters);

// False for a name (UTF-8, read as UTF-16 units) with a character below 32 or one of / : * ? < > % | \ ".
bool isValidFileName(const std::string& name);

// The default name of a download from its resolved URL's path: the path's last component (fileNameOfPath)
// cut at the first "?". -3 when that leaves nothing, -4 when the name is not a valid file name, else 0 with
// the name.
int32_t defaultDownloadName(const std::string& urlPath, std::string* name);

}  // namespace coreplayer
