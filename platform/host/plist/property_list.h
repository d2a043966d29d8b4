// Property lists: the value tree of Info.plist and user-defaults files, read from XML or binary form and
// written as XML. Parsing is done by the system's property-list library behind this file; inputs are bounded
// in size and nesting before it sees them, since every property list comes from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace host {

class PlistValue {
 public:
  enum class Type { kNone, kBoolean, kInteger, kReal, kString, kData, kDate, kArray, kDict };
  struct Data {
    std::vector<uint8_t> bytes;
    bool operator==(const Data&) const = default;
  };
  struct Date {
    double secondsSince1970 = 0;
    bool operator==(const Date&) const = default;
  };
  using Array = std::vector<PlistValue>;
  // Keys in file order; lookups are linear, which suits settings dictionaries.
  using Dict = std::vector<std::pair<std::string, PlistValue>>;

  PlistValue() = default;
  static PlistValue boolean(bool value) { return PlistValue(value); }
  static PlistValue integer(int64_t value) { return PlistValue(value); }
  static PlistValue real(double value) { return PlistValue(value); }
  static PlistValue string(std::string value) { return PlistValue(std::move(value)); }
  static PlistValue data(std::vector<uint8_t> bytes) { return PlistValue(Data{std::move(bytes)}); }
  static PlistValue date(double secondsSince1970) { return PlistValue(Date{secondsSince1970}); }
  static PlistValue array(Array items = {}) { return PlistValue(std::move(items)); }
  static PlistValue dict(Dict entries = {}) { return PlistValue(std::move(entries)); }

  Type type() const { return static_cast<Type>(value_.index()); }
  bool isNone() const { return type() == Type::kNone; }
  bool isString() const { return type() == Type::kString; }
  bool isArray() const { return type() == Type::kArray; }
  bool isDict() const { return type() == Type::kDict; }

  // The typed contents, or null for another type.
  const bool* asBoolean() const { return std::get_if<bool>(&value_); }
  const int64_t* asInteger() const { return std::get_if<int64_t>(&value_); }
  const double* asReal() const { return std::get_if<double>(&value_); }
  const std::string* asString() const { return std::get_if<std::string>(&value_); }
  const Data* asData() const { return std::get_if<Data>(&value_); }
  const Date* asDate() const { return std::get_if<Date>(&value_); }
  const Array* asArray() const { return std::get_if<Array>(&value_); }
  const Dict* asDict() const { return std::get_if<Dict>(&value_); }

  // The platform's conversions of a setting: numbers and booleans convert, strings are read by their
  // leading text ("YES", "true", "1" are true; "42abc" is 42); other types have no such value (nullopt).
  std::optional<bool> boolValue() const;
  // Clamped to the 32-bit range.
  std::optional<int32_t> intValue() const;

  // Dictionary access: null when this is not a dictionary or the key is missing.
  const PlistValue* find(const std::string& key) const;
  // Makes this a dictionary if it is not one, and sets `key` (replacing an existing entry).
  void set(const std::string& key, PlistValue value);
  bool erase(const std::string& key);
  // Makes this an array if it is not one, and appends.
  void append(PlistValue value);

  bool operator==(const PlistValue&) const = default;

 private:
  template <typename T>
  explicit PlistValue(T value) : value_(std::move(value)) {}
  std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, Array, Dict> value_;
};

enum class PlistStatus { kOk, kMalformed, kTooLarge, kTooDeep, kNotFound, kIoError };
const char* plistStatusText(PlistStatus status);

// Inputs larger than these are refused before parsing: settings files are small, and the system library
// recurses over binary object graphs.
constexpr size_t kMaxXmlPlistBytes = 4u << 20;
constexpr size_t kMaxBinaryPlistBytes = 64u << 10;
constexpr int kMaxPlistDepth = 256;

// Parses an XML or binary ("bplist00") property list.
PlistStatus parsePropertyList(const void* bytes, size_t size, PlistValue* out);
PlistStatus readPropertyListFile(const std::string& path, PlistValue* out);
// The whole file, refused (kTooLarge) once it passes `limit` bytes; kNotFound when it cannot be opened.
PlistStatus readBoundedFile(const std::string& path, size_t limit, std::vector<char>* bytes);
// The value as an XML property list (empty on failure: nesting deeper than kMaxPlistDepth).
std::string writeXmlPropertyList(const PlistValue& value);
std::string writeBinaryPropertyList(const PlistValue& value);
// Writes atomically (a temporary file renamed over the target).
PlistStatus writePropertyListFile(const std::string& path, const PlistValue& value);

}  // namespace host
