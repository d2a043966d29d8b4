// A small assembler for interpreter tests: mnemonics to bytes, so that each case shows its instruction
// sequence. "PUSH 1 -3" picks PUSHW (or NPUSHW above eight values), "PUSHB 1 2" PUSHB, "BYTES b0 16" raw hex;
// variants are written as in "MDRP[10100]" (bits) or "SVTCA[x]".
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tttest {

inline const std::map<std::string, uint8_t>& mnemonics() {
  static const std::map<std::string, uint8_t> table = {
      {"SVTCA[y]", 0x00},  {"SVTCA[x]", 0x01},  {"SPVTCA[y]", 0x02}, {"SPVTCA[x]", 0x03}, {"SFVTCA[y]", 0x04},
      {"SFVTCA[x]", 0x05}, {"SPVTL[0]", 0x06},  {"SPVTL[1]", 0x07},  {"SFVTL[0]", 0x08},  {"SFVTL[1]", 0x09},
      {"SPVFS", 0x0A},     {"SFVFS", 0x0B},     {"GPV", 0x0C},       {"GFV", 0x0D},       {"SFVTPV", 0x0E},
      {"ISECT", 0x0F},     {"SRP0", 0x10},      {"SRP1", 0x11},      {"SRP2", 0x12},      {"SZP0", 0x13},
      {"SZP1", 0x14},      {"SZP2", 0x15},      {"SZPS", 0x16},      {"SLOOP", 0x17},     {"RTG", 0x18},
      {"RTHG", 0x19},      {"SMD", 0x1A},       {"ELSE", 0x1B},      {"JMPR", 0x1C},      {"SCVTCI", 0x1D},
      {"SSWCI", 0x1E},     {"SSW", 0x1F},       {"DUP", 0x20},       {"POP", 0x21},       {"CLEAR", 0x22},
      {"SWAP", 0x23},      {"DEPTH", 0x24},     {"CINDEX", 0x25},    {"MINDEX", 0x26},    {"ALIGNPTS", 0x27},
      {"ADVANCE", 0x28},   {"UTP", 0x29},       {"LOOPCALL", 0x2A},  {"CALL", 0x2B},      {"FDEF", 0x2C},
      {"ENDF", 0x2D},      {"MDAP[0]", 0x2E},   {"MDAP[1]", 0x2F},   {"IUP[y]", 0x30},    {"IUP[x]", 0x31},
      {"SHP[0]", 0x32},    {"SHP[1]", 0x33},    {"SHC[0]", 0x34},    {"SHC[1]", 0x35},    {"SHZ[0]", 0x36},
      {"SHZ[1]", 0x37},    {"SHPIX", 0x38},     {"IP", 0x39},        {"MSIRP[0]", 0x3A},  {"MSIRP[1]", 0x3B},
      {"ALIGNRP", 0x3C},   {"RTDG", 0x3D},      {"MIAP[0]", 0x3E},   {"MIAP[1]", 0x3F},   {"WS", 0x42},
      {"RS", 0x43},        {"WCVTP", 0x44},     {"RCVT", 0x45},      {"GC[0]", 0x46},     {"GC[1]", 0x47},
      {"SCFS", 0x48},      {"MD[0]", 0x49},     {"MD[1]", 0x4A},     {"MPPEM", 0x4B},     {"MPS", 0x4C},
      {"FLIPON", 0x4D},    {"FLIPOFF", 0x4E},   {"DEBUG", 0x4F},     {"LT", 0x50},        {"LTEQ", 0x51},
      {"GT", 0x52},        {"GTEQ", 0x53},      {"EQ", 0x54},        {"NEQ", 0x55},       {"ODD", 0x56},
      {"EVEN", 0x57},      {"IF", 0x58},        {"EIF", 0x59},       {"AND", 0x5A},       {"OR", 0x5B},
      {"NOT", 0x5C},       {"DELTAP1", 0x5D},   {"SDB", 0x5E},       {"SDS", 0x5F},       {"ADD", 0x60},
      {"SUB", 0x61},       {"DIV", 0x62},       {"MUL", 0x63},       {"ABS", 0x64},       {"NEG", 0x65},
      {"FLOOR", 0x66},     {"CEILING", 0x67},   {"ROUND[0]", 0x68},  {"ROUND[1]", 0x69},  {"ROUND[2]", 0x6A},
      {"ROUND[3]", 0x6B},  {"NROUND[0]", 0x6C}, {"WCVTF", 0x70},     {"DELTAP2", 0x71},   {"DELTAP3", 0x72},
      {"DELTAC1", 0x73},   {"DELTAC2", 0x74},   {"DELTAC3", 0x75},   {"SROUND", 0x76},    {"S45ROUND", 0x77},
      {"JROT", 0x78},      {"JROF", 0x79},      {"ROFF", 0x7A},      {"RUTG", 0x7C},      {"RDTG", 0x7D},
      {"SANGW", 0x7E},     {"AA", 0x7F},        {"FLIPPT", 0x80},    {"FLIPRGON", 0x81},  {"FLIPRGOFF", 0x82},
      {"SCANCTRL", 0x85},  {"SDPVTL[0]", 0x86}, {"SDPVTL[1]", 0x87}, {"GETINFO", 0x88},   {"IDEF", 0x89},
      {"ROLL", 0x8A},      {"MAX", 0x8B},       {"MIN", 0x8C},       {"SCANTYPE", 0x8D},  {"INSTCTRL", 0x8E}};
  return table;
}

// Bits of a variant such as "[10100]" read as binary.
inline uint8_t bitsOf(const std::string& token, size_t open) {
  return static_cast<uint8_t>(
      std::strtoul(token.substr(open + 1, token.size() - open - 2).c_str(), nullptr, 2));
}

inline std::vector<uint8_t> assemble(const std::string& source) {
  std::vector<uint8_t> out;
  std::istringstream in(source);
  std::string token;
  std::vector<std::string> tokens;
  while (in >> token) tokens.push_back(token);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "PUSH" || t == "PUSHB" || t == "BYTES") {
      std::vector<long> values;
      while (i + 1 < tokens.size() &&
             (std::isdigit(static_cast<unsigned char>(tokens[i + 1][0])) ||
              (t == "BYTES" && std::isxdigit(static_cast<unsigned char>(tokens[i + 1][0])) &&
               std::isxdigit(static_cast<unsigned char>(tokens[i + 1][1])) && tokens[i + 1].size() == 2) ||
              (tokens[i + 1][0] == '-' && tokens[i + 1].size() > 1))) {
        values.push_back(std::strtol(tokens[++i].c_str(), nullptr, t == "BYTES" ? 16 : 0));
      }
      if (t == "BYTES") {
        for (long v : values) out.push_back(static_cast<uint8_t>(v));
      } else if (t == "PUSHB") {
        if (values.size() <= 8) {
          out.push_back(static_cast<uint8_t>(0xAF + values.size()));
        } else {
          out.push_back(0x40);
          out.push_back(static_cast<uint8_t>(values.size()));
        }
        for (long v : values) out.push_back(static_cast<uint8_t>(v));
      } else {
        if (values.size() <= 8) {
          out.push_back(static_cast<uint8_t>(0xB7 + values.size()));
        } else {
          out.push_back(0x41);
          out.push_back(static_cast<uint8_t>(values.size()));
        }
        for (long v : values) {
          out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
          out.push_back(static_cast<uint8_t>(v & 0xFF));
        }
      }
      continue;
    }
    const auto found = mnemonics().find(t);
    if (found != mnemonics().end()) {
      out.push_back(found->second);
      continue;
    }
    const size_t open = t.find('[');
    if (open != std::string::npos && t.compare(0, open, "MDRP") == 0) {
      out.push_back(static_cast<uint8_t>(0xC0 | bitsOf(t, open)));
    } else if (open != std::string::npos && t.compare(0, open, "MIRP") == 0) {
      out.push_back(static_cast<uint8_t>(0xE0 | bitsOf(t, open)));
    } else {
      throw std::invalid_argument("unknown mnemonic " + t);
    }
  }
  return out;
}

}  // namespace tttest
