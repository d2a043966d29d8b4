// AMF0 bytes written by hand for the connection tests: strings, numbers, property names, objects and
// commands (name, transaction id, further values).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace rtmptest {

inline void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}
inline std::vector<uint8_t> amfString(const std::string& s) {
  std::vector<uint8_t> b = {0x02, uint8_t(s.size() >> 8), uint8_t(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
inline std::vector<uint8_t> amfNumber(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  std::vector<uint8_t> b = {0x00};
  for (int i = 7; i >= 0; i--) b.push_back(uint8_t(bits >> (i * 8)));
  return b;
}
inline std::vector<uint8_t> amfName(const std::string& s) {
  std::vector<uint8_t> b = {uint8_t(s.size() >> 8), uint8_t(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
inline std::vector<uint8_t> amfObject(
    std::initializer_list<std::pair<const char*, std::vector<uint8_t>>> props) {
  std::vector<uint8_t> b = {0x03};
  for (const auto& [name, value] : props) {
    append(b, amfName(name));
    append(b, value);
  }
  append(b, {0x00, 0x00, 0x09});
  return b;
}
inline std::vector<uint8_t> command(const char* name, double id,
                                    std::initializer_list<std::vector<uint8_t>> rest) {
  std::vector<uint8_t> b = amfString(name);
  append(b, amfNumber(id));
  for (const std::vector<uint8_t>& r : rest) append(b, r);
  return b;
}
inline const std::vector<uint8_t> kAmfNull = {0x05};
inline const std::vector<uint8_t> kAmfUndefined = {0x06};
inline std::vector<uint8_t> amfBool(bool b) {
  return {0x01, uint8_t(b)};
}

}  // namespace rtmptest
