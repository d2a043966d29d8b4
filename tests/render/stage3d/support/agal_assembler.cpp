#include "tests/render/stage3d/support/agal_assembler.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "render/stage3d/agal_format.h"

namespace stage3d_testing {

using namespace coreplayer;

namespace {

// A line that does not parse: said on the error stream, and the result is empty (which the callers check).
Bytes refuse(const std::string& why, const std::string& line) {
  std::fprintf(stderr, "agal assembler: %s in: %s\n", why.c_str(), line.c_str());
  return {};
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Splits on commas outside <...> and [...].
std::vector<std::string> operands(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  int nest = 0;
  for (char c : s) {
    if (c == '<' || c == '[') nest++;
    if (c == '>' || c == ']') nest--;
    if (c == ',' && nest == 0) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!trim(cur).empty()) out.push_back(trim(cur));
  return out;
}

int component(char c) {
  switch (c) {
    case 'x':
    case 'r':
      return 0;
    case 'y':
    case 'g':
      return 1;
    case 'z':
    case 'b':
      return 2;
    case 'w':
    case 'a':
      return 3;
    default:
      return -1;
  }
}

// A register name and number: "vc12" → (type, 12).
bool registerName(const std::string& s, size_t& pos, uint8_t& type, uint32_t& number, bool fragment) {
  static const std::pair<const char*, uint8_t> kNames[] = {
      {"intt", kAgalIntermediate}, {"inl", kAgalInlineConstant}, {"iid", kAgalInstanceId},
      {"scr", kAgalScratch},       {"va", kAgalAttribute},       {"vc", kAgalConstant},
      {"fc", kAgalConstant},       {"vt", kAgalTemporary},       {"ft", kAgalTemporary},
      {"op", kAgalOutput},         {"oc", kAgalOutput},          {"od", kAgalDepthOutput},
      {"fs", kAgalSampler},        {"vs", kAgalSampler},         {"v", kAgalVarying}};
  (void)fragment;
  for (auto& [name, t] : kNames) {
    size_t n = std::strlen(name);
    if (s.compare(pos, n, name) == 0) {
      size_t p = pos + n;
      uint32_t v = 0;
      bool digits = false;
      while (p < s.size() && std::isdigit(uint8_t(s[p]))) {
        v = v * 10 + uint32_t(s[p] - '0');
        p++;
        digits = true;
      }
      if (!digits && p < s.size() && s[p] == '[') digits = true;
      if (!digits && (t == kAgalInstanceId || t == kAgalScratch || t == kAgalOutput || t == kAgalDepthOutput))
        digits = true;
      if (!digits) continue;
      type = t;
      number = v;
      pos = p;
      return true;
    }
  }
  return false;
}

bool swizzleOf(const std::string& letters, uint8_t& swizzle) {
  if (letters.empty() || letters.size() > 4) return false;
  swizzle = 0;
  int last = 0;
  for (size_t i = 0; i < 4; i++) {
    if (i < letters.size()) {
      last = component(letters[i]);
      if (last < 0) return false;
    }
    swizzle |= uint8_t(last << (2 * i));
  }
  return true;
}

bool maskOf(const std::string& letters, uint8_t& mask) {
  mask = 0;
  for (char c : letters) {
    int k = component(c);
    if (k < 0) return false;
    mask |= uint8_t(1 << k);
  }
  return !letters.empty();
}

bool samplerOperand(const std::string& s, size_t pos, uint32_t number, uint8_t* out) {
  uint64_t word = uint64_t(number) | (uint64_t(kAgalSampler) << 32);
  size_t open = s.find('<', pos);
  if (open != std::string::npos) {
    size_t close = s.find('>', open);
    if (close == std::string::npos) return false;
    std::stringstream fields(s.substr(open + 1, close - open - 1));
    std::string f;
    while (std::getline(fields, f, ',')) {
      f = trim(f);
      size_t eq = f.find('=');
      if (eq == std::string::npos) return false;
      std::string key = f.substr(0, eq);
      long v = std::stol(f.substr(eq + 1));
      static const std::map<std::string, int> kShift = {{"bias", 16}, {"type", 32},    {"mode", 40},
                                                        {"dim", 44},  {"special", 48}, {"wrap", 52},
                                                        {"mip", 56},  {"filter", 60}};
      auto it = kShift.find(key);
      if (it == kShift.end()) return false;
      uint64_t width = (key == "bias" || key == "type") ? 0xFF : 0xF;
      word &= ~(width << it->second);
      word |= (uint64_t(v) & width) << it->second;
    }
  }
  writeU64(out, word);
  return true;
}

bool sourceOperand(const std::string& text, uint8_t* out, bool fragment) {
  std::memset(out, 0, 8);
  size_t pos = 0;
  uint8_t type = 0;
  uint32_t number = 0;
  if (!registerName(text, pos, type, number, fragment)) return false;
  if (type == kAgalSampler) return samplerOperand(text, pos, number, out);
  AgalSource s;
  s.type = type;
  s.swizzle = kAgalIdentitySwizzle;
  if (pos < text.size() && text[pos] == '[') {
    // Indirect: "vc[vt1.x+4]".
    size_t close = text.find(']', pos);
    if (close == std::string::npos) return false;
    std::string inner = text.substr(pos + 1, close - pos - 1);
    size_t plus = inner.find('+');
    std::string index = trim(plus == std::string::npos ? inner : inner.substr(0, plus));
    uint32_t offset = plus == std::string::npos ? 0 : uint32_t(std::stoul(inner.substr(plus + 1)));
    size_t ip = 0;
    uint8_t itype = 0;
    uint32_t inumber = 0;
    if (!registerName(index, ip, itype, inumber, fragment)) return false;
    if (ip >= index.size() || index[ip] != '.') return false;
    int sel = component(index[ip + 1]);
    if (sel < 0) return false;
    s.number = uint16_t(inumber);
    s.indexType = itype;
    s.indexSelect = uint8_t(sel);
    s.offset = uint8_t(offset);
    s.flags = 0x80;
    pos = close + 1;
  } else {
    s.number = uint16_t(number);
  }
  if (pos < text.size()) {
    if (text[pos] != '.') return false;
    if (!swizzleOf(text.substr(pos + 1), s.swizzle)) return false;
  }
  s.write(out);
  return true;
}

bool destinationOperand(const std::string& text, AgalToken& t, bool fragment) {
  size_t pos = 0;
  uint8_t type = 0;
  uint32_t number = 0;
  if (!registerName(text, pos, type, number, fragment)) return false;
  t.destType = type;
  t.destNumber = uint16_t(number);
  t.destMask = 0x0F;
  if (pos < text.size()) {
    if (text[pos] != '.') return false;
    if (!maskOf(text.substr(pos + 1), t.destMask)) return false;
  }
  return true;
}

}  // namespace

Bytes assembleToken(const std::string& raw, bool fragment) {
  std::string line = trim(raw);
  size_t space = line.find(' ');
  std::string mnemonic = line.substr(0, space);
  std::vector<std::string> ops =
      space == std::string::npos ? std::vector<std::string>{} : operands(line.substr(space + 1));
  AgalToken t;
  bool found = false;
  if (mnemonic.size() > 2 && mnemonic.compare(0, 2, "op") == 0 && std::isdigit(uint8_t(mnemonic[2]))) {
    t.opcode = uint32_t(std::stoul(mnemonic.substr(2)));
    found = true;
  }
  for (uint32_t i = 0; i < kAgalOpcodeCount && !found; i++) {
    if (mnemonic == kAgalOpcodes[i].mnemonic) {
      t.opcode = i;
      found = true;
    }
  }
  if (!found) {
    return refuse("unknown opcode", raw);
  }
  bool hasDestination = t.opcode == kAgalTed ||
                        (t.opcode < kAgalOpcodeCount && !(kAgalOpcodes[t.opcode].flags & kOpNoDestination));
  size_t first = 0;
  if (hasDestination && !ops.empty()) {
    if (!destinationOperand(ops[0], t, fragment)) {
      return refuse("bad destination", raw);
    }
    first = 1;
  }
  for (size_t i = first; i < ops.size(); i++) {
    uint8_t* out = i - first == 0 ? t.source1 : t.source2;
    if (i - first > 1 || !sourceOperand(ops[i], out, fragment)) {
      return refuse("bad operand '" + ops[i] + "'", raw);
    }
  }
  Bytes b(kAgalTokenSize);
  t.write(b.data());
  return b;
}

Bytes assemble(bool fragment, uint32_t version, const std::vector<std::string>& lines) {
  Bytes b = {kAgalMagic, 0, 0, 0, 0, kAgalProgramId, uint8_t(fragment ? 1 : 0)};
  writeU32(b.data() + 1, version);
  for (const std::string& line : lines) {
    if (trim(line).empty()) continue;
    Bytes t = assembleToken(line, fragment);
    if (t.empty()) return {};
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

Bytes assembleText(bool fragment, uint32_t version, const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n' || c == ';') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  lines.push_back(cur);
  return assemble(fragment, version, lines);
}

}  // namespace stage3d_testing
