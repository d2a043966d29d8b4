// Property lists through libplist. The library is only handed inputs that passed the size and nesting
// checks; its trees are converted to PlistValue and freed at once, so nothing of it leaks into the headers.
#include "platform/host/plist/property_list.h"

#include "platform/host/plist/binary_plist_check.h"

#include <plist/plist.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace host {
namespace {

// Seconds between 1970 and 2001, the origin of property-list dates.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

bool isBinary(const void* bytes, size_t size) {
  return size >= 8 && std::memcmp(bytes, "bplist00", 8) == 0;
}

bool matchesTag(const char* p, const char* end, const char* name) {
  size_t n = std::strlen(name);
  if (static_cast<size_t>(end - p) < n + 1 || std::memcmp(p, name, n) != 0) return false;
  char next = p[n];
  return next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next));
}

// Counts the nesting of <array> and <dict> elements. Text inside comments counts too, which can only make
// the check stricter.
bool xmlNestingWithin(const char* text, size_t size, int limit) {
  const char* end = text + size;
  int depth = 0;
  for (const char* p = text; p < end; ++p) {
    if (*p != '<') continue;
    const char* name = p + 1;
    bool closing = name < end && *name == '/';
    if (closing) ++name;
    if (!matchesTag(name, end, "array") && !matchesTag(name, end, "dict")) continue;
    const char* close = static_cast<const char*>(std::memchr(name, '>', static_cast<size_t>(end - name)));
    if (!close) return true;  // unterminated: the parser refuses it
    if (closing) {
      --depth;
    } else if (close[-1] != '/' && ++depth > limit) {
      return false;
    }
    p = close;
  }
  return true;
}

// NUL characters, raw or as character references, are refused: the parser's key accessor asserts that keys
// are C strings, and no settings file needs them.
bool xmlFreeOfNul(const char* text, size_t size) {
  if (std::memchr(text, 0, size)) return false;
  const char* end = text + size;
  for (const char* p = text; p + 2 < end; ++p) {
    if (p[0] != '&' || p[1] != '#') continue;
    const char* q = p + 2;
    bool hex = q < end && (*q == 'x' || *q == 'X');
    if (hex) ++q;
    uint32_t value = 0;
    bool digits = false;
    for (; q < end && (hex ? std::isxdigit(static_cast<unsigned char>(*q))
                           : std::isdigit(static_cast<unsigned char>(*q)));
         ++q) {
      digits = true;
      if (value < 0x110000)
        value = value * (hex ? 16 : 10) +
                (std::isdigit(static_cast<unsigned char>(*q)) ? *q - '0' : (std::tolower(*q) - 'a' + 10));
    }
    if (digits && value == 0) return false;
  }
  return true;
}

PlistStatus convert(plist_t node, int depth, PlistValue* out) {
  if (depth > kMaxPlistDepth) return PlistStatus::kTooDeep;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      *out = PlistValue::boolean(value != 0);
      return PlistStatus::kOk;
    }
    case PLIST_UINT: {
      // Negative integers come back in two's complement.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      *out = PlistValue::integer(static_cast<int64_t>(value));
      return PlistStatus::kOk;
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      *out = PlistValue::real(value);
      return PlistStatus::kOk;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      *out = PlistValue::string(text ? std::string(text, length) : std::string());
      return PlistStatus::kOk;
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      std::vector<uint8_t> data;
      if (bytes) data.assign(bytes, bytes + length);
      *out = PlistValue::data(std::move(data));
      return PlistStatus::kOk;
    }
    case PLIST_DATE: {
      int32_t seconds = 0, micros = 0;
      plist_get_date_val(node, &seconds, &micros);
      *out = PlistValue::date(kSecondsFrom1970To2001 + seconds + micros / 1e6);
      return PlistStatus::kOk;
    }
    case PLIST_UID: {
      uint64_t value = 0;
      plist_get_uid_val(node, &value);
      *out = PlistValue::integer(static_cast<int64_t>(value));
      return PlistStatus::kOk;
    }
    case PLIST_ARRAY: {
      PlistValue::Array items;
      uint32_t count = plist_array_get_size(node);
      items.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(node, i);
        if (!item) return PlistStatus::kMalformed;
        PlistValue value;
        PlistStatus status = convert(item, depth + 1, &value);
        if (status != PlistStatus::kOk) return status;
        items.push_back(std::move(value));
      }
      *out = PlistValue::array(std::move(items));
      return PlistStatus::kOk;
    }
    case PLIST_DICT: {
      PlistValue result = PlistValue::dict();
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      PlistStatus status = PlistStatus::kOk;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        PlistValue value;
        status = convert(item, depth + 1, &value);
        if (status == PlistStatus::kOk) result.set(key ? key : "", std::move(value));
        std::free(key);
        if (status != PlistStatus::kOk) break;
      }
      std::free(iter);
      if (status != PlistStatus::kOk) return status;
      *out = std::move(result);
      return PlistStatus::kOk;
    }
    default:
      return PlistStatus::kMalformed;
  }
}

plist_t build(const PlistValue& value, int depth) {
  if (depth > kMaxPlistDepth) return nullptr;
  switch (value.type()) {
    case PlistValue::Type::kBoolean:
      return plist_new_bool(*value.asBoolean() ? 1 : 0);
    case PlistValue::Type::kInteger:
      return plist_new_uint(static_cast<uint64_t>(*value.asInteger()));
    case PlistValue::Type::kReal:
      return plist_new_real(*value.asReal());
    case PlistValue::Type::kString:
      return plist_new_string(value.asString()->c_str());
    case PlistValue::Type::kData: {
      const auto& bytes = value.asData()->bytes;
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case PlistValue::Type::kDate: {
      double since2001 = value.asDate()->secondsSince1970 - kSecondsFrom1970To2001;
      double whole = std::floor(since2001);
      if (!(whole >= INT32_MIN && whole <= INT32_MAX)) return nullptr;
      return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((since2001 - whole) * 1e6));
    }
    case PlistValue::Type::kArray: {
      plist_t array = plist_new_array();
      for (const PlistValue& item : *value.asArray()) {
        plist_t child = build(item, depth + 1);
        if (!child) {
          plist_free(array);
          return nullptr;
        }
        plist_array_append_item(array, child);
      }
      return array;
    }
    case PlistValue::Type::kDict: {
      plist_t dict = plist_new_dict();
      for (const auto& [key, item] : *value.asDict()) {
        plist_t child = build(item, depth + 1);
        if (!child) {
          plist_free(dict);
          return nullptr;
        }
        plist_dict_set_item(dict, key.c_str(), child);
      }
      return dict;
    }
    case PlistValue::Type::kNone:
      break;
  }
  return nullptr;
}

bool stringBoolValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && std::strchr("YyTt", text[i]) && text[i] != 0) return true;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

int32_t stringIntValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<bool> PlistValue::boolValue() const {
  switch (type()) {
    case Type::kBoolean:
      return *asBoolean();
    case Type::kInteger:
      return *asInteger() != 0;
    case Type::kReal:
      return *asReal() != 0;
    case Type::kString:
      return stringBoolValue(*asString());
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> PlistValue::intValue() const {
  switch (type()) {
    case Type::kBoolean:
      return *asBoolean() ? 1 : 0;
    case Type::kInteger: {
      int64_t v = *asInteger();
      return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    }
    case Type::kReal: {
      double v = *asReal();
      if (std::isnan(v)) return 0;
      if (v >= 2147483647.0) return INT32_MAX;
      if (v <= -2147483648.0) return INT32_MIN;
      return static_cast<int32_t>(v);
    }
    case Type::kString:
      return stringIntValue(*asString());
    default:
      return std::nullopt;
  }
}

const PlistValue* PlistValue::find(const std::string& key) const {
  const Dict* entries = asDict();
  if (!entries) return nullptr;
  for (const auto& [k, v] : *entries) {
    if (k == key) return &v;
  }
  return nullptr;
}

void PlistValue::set(const std::string& key, PlistValue value) {
  if (!isDict()) value_ = Dict{};
  Dict& entries = std::get<Dict>(value_);
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  entries.emplace_back(key, std::move(value));
}

bool PlistValue::erase(const std::string& key) {
  Dict* entries = std::get_if<Dict>(&value_);
  if (!entries) return false;
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    if (it->first == key) {
      entries->erase(it);
      return true;
    }
  }
  return false;
}

void PlistValue::append(PlistValue value) {
  if (!isArray()) value_ = Array{};
  std::get<Array>(value_).push_back(std::move(value));
}

const char* plistStatusText(PlistStatus status) {
  switch (status) {
    case PlistStatus::kOk:
      return "ok";
    case PlistStatus::kMalformed:
      return "not a valid property list";
    case PlistStatus::kTooLarge:
      return "property list too large";
    case PlistStatus::kTooDeep:
      return "property list nested too deeply";
    case PlistStatus::kNotFound:
      return "file not found";
    case PlistStatus::kIoError:
      return "read or write error";
  }
  return "unknown";
}

PlistStatus parsePropertyList(const void* bytes, size_t size, PlistValue* out) {
  *out = PlistValue();
  bool binary = isBinary(bytes, size);
  if (size > (binary ? kMaxBinaryPlistBytes : kMaxXmlPlistBytes)) return PlistStatus::kTooLarge;
  if (size == 0) return PlistStatus::kMalformed;
  if (!binary) {
    const char* text = static_cast<const char*>(bytes);
    if (!xmlFreeOfNul(text, size)) return PlistStatus::kMalformed;
    if (!xmlNestingWithin(text, size, kMaxPlistDepth)) return PlistStatus::kTooDeep;
  }
  if (binary) {
    PlistStatus checked = checkBinaryPropertyList(static_cast<const unsigned char*>(bytes), size);
    if (checked != PlistStatus::kOk) return checked;
  }
  plist_t root = nullptr;
  if (binary) {
    plist_from_bin(static_cast<const char*>(bytes), static_cast<uint32_t>(size), &root);
  } else {
    plist_from_xml(static_cast<const char*>(bytes), static_cast<uint32_t>(size), &root);
  }
  if (!root) return PlistStatus::kMalformed;
  PlistPtr owner(root);
  PlistValue value;
  PlistStatus status = convert(root, 0, &value);
  if (status == PlistStatus::kOk) *out = std::move(value);
  return status;
}

PlistStatus readBoundedFile(const std::string& path, size_t limit, std::vector<char>* bytes) {
  bytes->clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return PlistStatus::kNotFound;
  char buffer[8192];
  size_t n;
  PlistStatus status = PlistStatus::kOk;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (bytes->size() + n > limit) {
      status = PlistStatus::kTooLarge;
      break;
    }
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  if (status == PlistStatus::kOk && std::ferror(file)) status = PlistStatus::kIoError;
  std::fclose(file);
  return status;
}

PlistStatus readPropertyListFile(const std::string& path, PlistValue* out) {
  *out = PlistValue();
  std::vector<char> bytes;
  PlistStatus status = readBoundedFile(path, kMaxXmlPlistBytes, &bytes);
  if (status != PlistStatus::kOk) return status;
  return parsePropertyList(bytes.data(), bytes.size(), out);
}

std::string writeXmlPropertyList(const PlistValue& value) {
  plist_t root = build(value, 0);
  if (!root) return {};
  PlistPtr owner(root);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  std::string text = xml ? std::string(xml, length) : std::string();
  if (xml) plist_to_xml_free(xml);
  return text;
}

std::string writeBinaryPropertyList(const PlistValue& value) {
  plist_t root = build(value, 0);
  if (!root) return {};
  PlistPtr owner(root);
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  std::string bytes = bin ? std::string(bin, length) : std::string();
  if (bin) plist_to_bin_free(bin);
  return bytes;
}

PlistStatus writePropertyListFile(const std::string& path, const PlistValue& value) {
  std::string text = writeXmlPropertyList(value);
  if (text.empty()) return PlistStatus::kTooDeep;
  std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return PlistStatus::kIoError;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return PlistStatus::kIoError;
  }
  return PlistStatus::kOk;
}

}  // namespace host
