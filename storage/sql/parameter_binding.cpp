// Counts and names are checked before anything is bound, so a mismatch leaves the statement's markers as
// they were. Names are looked up with their prefix character, exactly as the text writes them.
#include "storage/sql/parameter_binding.h"

#include <sqlite3.h>

#include <cmath>

namespace coreplayer::storage {
namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;

// "'a'", "'a' and 'b'", "'a', 'b' and 'c'".
std::string quotedNameList(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i == 0) {
      out += "'";
    } else if (i + 1 == names.size()) {
      out += " and '";
    } else {
      out += ", '";
    }
    out += names[i];
    out += "'";
  }
  return out;
}

int bindOneSqlParameter(sqlite3_stmt* statement, int position, const SqlParameterValue& value) {
  switch (value.kind) {
    case SqlParameterKind::kInteger:
    case SqlParameterKind::kBoolean:
      return sqlite3_bind_int(statement, position, value.integer);
    case SqlParameterKind::kDouble:
    case SqlParameterKind::kDate:
      return sqlite3_bind_double(statement, position, value.number);
    case SqlParameterKind::kString:
    case SqlParameterKind::kXml:
    case SqlParameterKind::kXmlList:
      return sqlite3_bind_text16(statement, position, value.text.data(),
                                 static_cast<int>(value.text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    case SqlParameterKind::kObject:
      return sqlite3_bind_blob(statement, position, value.bytes.data(), static_cast<int>(value.bytes.size()),
                               SQLITE_TRANSIENT);
    case SqlParameterKind::kNull:
      return sqlite3_bind_null(statement, position);
  }
  return SQLITE_MISUSE;
}

}  // namespace

int bindSqlParameters(sqlite3_stmt* statement, const std::vector<SqlParameterValue>& parameters,
                      SqlDetail* detail) {
  if (parameters.empty()) {
    return SQLITE_OK;
  }
  const int markers = sqlite3_bind_parameter_count(statement);
  const int given = static_cast<int>(parameters.size());
  if (markers != 0 && markers != given) {
    std::vector<std::string> names;
    for (int i = 1; i <= markers; ++i) {
      if (const char* name = sqlite3_bind_parameter_name(statement, i)) {
        names.emplace_back(name);
      }
    }
    std::string message = "Mismatch in parameter count. Found " + std::to_string(markers) +
                          " in SQL specified and " + std::to_string(given) +
                          " value(s) set in parameters property.\n";
    if (!names.empty()) {
      message += "Expecting values for " + quotedNameList(names);
    }
    std::vector<std::string> args{std::to_string(markers), std::to_string(given)};
    args.insert(args.end(), names.begin(), names.end());
    detail->set(SQLITE_ERROR, 1004, std::move(message), std::move(args));
    return SQLITE_ERROR;
  }
  std::vector<int> positions;
  std::vector<std::string> missing;
  positions.reserve(parameters.size());
  for (const SqlParameterValue& p : parameters) {
    if (!p.named) {
      positions.push_back(p.index + 1);
      continue;
    }
    const int position = sqlite3_bind_parameter_index(statement, p.name.c_str());
    if (position == 0) {
      missing.push_back(p.name);
    }
    positions.push_back(position);
  }
  if (!missing.empty()) {
    detail->set(SQLITE_ERROR, 1003,
                quotedNameList(missing) +
                    " parameter name(s) found in parameters property but not in the SQL specified.",
                missing);
    return SQLITE_ERROR;
  }
  for (size_t i = 0; i < parameters.size(); ++i) {
    const int rc = bindOneSqlParameter(statement, positions[i], parameters[i]);
    if (rc != SQLITE_OK) {
      detail->set(rc, 0, sqlite3_errmsg(sqlite3_db_handle(statement)));
      return rc;
    }
  }
  return SQLITE_OK;
}

double julianDayFromLocalTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                              int32_t seconds, int32_t milliseconds) {
  // The engine's own day count (its julianday function), so that dates bound here and dates written as
  // text in SQL compare and sort together.
  int64_t y = year;
  int64_t m = month;
  if (m <= 2) {
    --y;
    m += 12;
  }
  const int64_t a = y / 100;
  const int64_t b = 2 - a + a / 4;
  const int64_t x1 = 36525 * (y + 4716) / 100;
  const int64_t x2 = 306001 * (m + 1) / 10000;
  int64_t ms = static_cast<int64_t>((static_cast<double>(x1 + x2 + day + b) - 1524.5) * kMillisecondsPerDay);
  ms += int64_t(hours) * 3600000 + int64_t(minutes) * 60000 + int64_t(seconds) * 1000 + milliseconds;
  return static_cast<double>(ms) / kMillisecondsPerDay;
}

SqlCivilTime civilTimeFromJulianDay(double julianDay) {
  SqlCivilTime t;
  const double scaled = julianDay * kMillisecondsPerDay;
  // Outside the engine's own date range (years 0 to 9999 and somewhat beyond) nothing meaningful comes
  // out; the answer stays the zero time rather than an overflowed one.
  if (!std::isfinite(scaled) || scaled < 0 || scaled > 464269060799999.0) {
    return t;
  }
  const int64_t ms = static_cast<int64_t>(std::floor(scaled + 0.5));
  const int64_t z = (ms + 43200000) / kMillisecondsPerDay;
  int64_t a = static_cast<int64_t>((static_cast<double>(z) - 1867216.25) / 36524.25);
  a = z + 1 + a - a / 4;
  const int64_t b = a + 1524;
  const int64_t c = static_cast<int64_t>((static_cast<double>(b) - 122.1) / 365.25);
  const int64_t d = (36525 * (c & 32767)) / 100;
  const int64_t e = static_cast<int64_t>(static_cast<double>(b - d) / 30.6001);
  const int64_t x1 = static_cast<int64_t>(30.6001 * static_cast<double>(e));
  t.day = static_cast<int32_t>(b - d - x1);
  t.month = static_cast<int32_t>(e < 14 ? e - 1 : e - 13);
  t.year = static_cast<int32_t>(t.month > 2 ? c - 4716 : c - 4715);
  int64_t dayMs = (ms + 43200000) % kMillisecondsPerDay;
  t.milliseconds = static_cast<int32_t>(dayMs % 1000);
  int64_t s = dayMs / 1000;
  t.hours = static_cast<int32_t>(s / 3600);
  t.minutes = static_cast<int32_t>((s / 60) % 60);
  t.seconds = static_cast<int32_t>(s % 60);
  return t;
}

}  // namespace coreplayer::storage
