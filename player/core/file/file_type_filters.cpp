// Type filters from a script's type list, and the file-name rules of downloads.
#include "player/core/file/file_type_filters.h"

#include "player/core/file/directory_browse_request.h"

namespace coreplayer {

namespace {

bool hasText(const std::optional<std::string>& value) {
  return value && !value->empty();
}

}  // namespace

std::optional<FileFilterList> buildFileFilters(size_t count,
                                               const TypeFilterElement& (*element)(void*, size_t), void* list,
                                               size_t maxCount) {
  if (count < 1 || count > maxCount || !element) return std::nullopt;
  FileFilterList filters;
  filters.reserve(count * 3 + 4);
  bool withMacTypes = false;
  for (size_t i = 0; i < count; i++) {
    const TypeFilterElement& e = element(list, i);
    if (!e.isObject || !hasText(e.description) || !hasText(e.extension)) return std::nullopt;
    // All or none: the first element decides whether the list carries macTypes.
    if (i == 0) withMacTypes = e.macType.has_value();
    if (e.macType.has_value() != withMacTypes) return std::nullopt;
    if (withMacTypes && e.macType->empty()) return std::nullopt;
    filters.push_back(*e.description);
    filters.push_back(*e.extension);
    filters.push_back(withMacTypes ? *e.macType : std::string());
  }
  filters.insert(filters.end(), 4, std::string());
  return filters;
}

std::optional<FileFilterList> buildFileFilters(const std::vector<TypeFilterElement>& elements,
                                               size_t maxCount) {
  return buildFileFilters(
      elements.size(),
      [](void* list, size_t i) -> const TypeFilterElement& {
        return (*static_cast<const std::vector<TypeFilterElement>*>(list))[i];
      },
      const_cast<std::vector<TypeFilterElement>*>(&elements), maxCount);
}

bool isValidFileName(const std::string& name) {
  for (unsigned char c : name) {
    // Bytes of multi-byte UTF-8 sequences are all 0x80 or above: only ASCII units can be refused.
    if (c < 32) return false;
    switch (c) {
      case '/':
      case ':':
      case '*':
      case '?':
      case '<':
      case '>':
      case '%':
      case '|':
      case '\\':
      case '"':
        return false;
      default:
        break;
    }
  }
  return true;
}

int32_t defaultDownloadName(const std::string& urlPath, std::string* name) {
  std::string last = fileNameOfPath(urlPath.c_str()).c_str();
  last = last.substr(0, last.find('?'));
  if (last.empty()) return -3;
  if (!isValidFileName(last)) return -4;
  *name = last;
  return 0;
}

}  // namespace coreplayer
