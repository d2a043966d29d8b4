// The JSON parser. It scans the text's own code units (8-bit or 16-bit) with a one-token lookahead. A
// string without escapes is cut out of the source string without copying; one with escapes is gathered in
// a buffer of units. A lone surrogate unit of the text reads as U+FFFD, as a well-formed copy of the text
// would have it (escaped surrogates stay as written). Leading zeros of numbers are accepted and the letters
// of true, false and null are matched without looking at the unit after them: both are what existing
// content relies on. An object key is read as an index or straight as an interned name, so a key the
// intern table knows already makes no new string; a short string value read lately is the same string
// again. An object's first members wait on a scanned stack until the object ends and then go in
// together, so that its table is made once at its final size.
#include "vm/lib/json_parse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/constant_strings.h"
#include "vm/core/exceptions.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/number_conversion.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/json_units.h"
#include "vm/lib/pending_atoms.h"
#include "vm/lib/string_text.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kJsonInvalidParseInput = 1132;

template <class Unit>
class JsonParser {
 public:
  JsonParser(Toplevel* toplevel, String* text, const Unit* units)
      : toplevel_(toplevel),
        core_(toplevel->core()),
        source_(text),
        units_(units),
        length_(uint32_t(text->length())),
        members_(core_->gc()) {}

  Atom parse() {
    next();
    Atom value = parseValue();
    if (token_ != kEnd) fail();
    return value;
  }

 private:
  enum Token : char {
    kEnd = 0,
    kString = '"',
    kNumber = '0',
    kFalse = 'f',
    kNull = 'n',
    kTrue = 't',
  };

  [[noreturn]] void fail() { toplevel_->throwError(kSyntaxErrorClass, kJsonInvalidParseInput); }

  bool matchWord(const char* word, uint32_t n) {
    if (length_ - position_ < n) return false;
    for (uint32_t i = 0; i < n; i++)
      if (units_[position_ + i] != Unit(word[i])) return false;
    position_ += n;
    return true;
  }

  // Reads the next token, a string token as an object key (keyIsIndex_, keyIndex_ and keyName_). A key
  // read plainly that is no index is kept for the member of that index at that depth, and a key with the
  // same units followed by the closing quotation mark there is that name again: the scan would stop at
  // the same mark (the units hold no escape, control unit or surrogate) and the intern table answers the
  // kept name, which the parser holds, for those units.
  void nextKey(uint32_t depth, uint32_t member) {
    KeptName* kept = depth < kKeptDepths && member < kBatch ? &kept_[depth][member] : nullptr;
    if (kept && kept->name) {
      uint32_t p = position_;
      if (p < length_ && units_[p] != '"')
        while (p < length_ && isSpace(units_[p])) p++;
      if (sameKeptKey(*kept, p)) {
        position_ = p + uint32_t(kept->name->length()) + 2;
        token_ = kString;
        keyIsIndex_ = false;
        keyName_ = kept->name;
        return;
      }
    }
    readingKey_ = true;
    plainName_ = false;
    next();
    readingKey_ = false;
    if (kept && plainName_) keep(kept, keyName_);
  }

  // A name kept for a member's place, with what its compare needs: for a name that fits kPackedUnits units
  // with its two quotation marks, the bytes of the marks and its units in the text's unit type (the rest 0)
  // and the mask of those bytes (0 for a longer name). The text's units at a position, read as two words
  // and masked, are those bytes exactly when they are the quoted name.
  struct KeptName {
    String* name;  // none while null
    uint64_t packed[2];
    uint64_t cut[2];
  };
  static constexpr uint32_t kPackedUnits = sizeof(KeptName::packed) / (sizeof(Unit));
  static constexpr bool kWordsInUnitOrder = std::endian::native == std::endian::little;
  static void keep(KeptName* kept, String* name) {
    kept->name = name;
    const auto n = uint32_t(name->length());
    Unit u[kPackedUnits] = {};
    uint8_t cut[sizeof kept->cut] = {};
    if (n + 2 <= kPackedUnits) {
      u[0] = u[n + 1] = Unit('"');
      for (uint32_t i = 0; i < n; i++) u[i + 1] = Unit(name->charAt(int32_t(i)));
      std::memset(cut, 0xFF, (n + 2) * sizeof(Unit));
    }
    std::memcpy(kept->packed, u, sizeof kept->packed);
    std::memcpy(kept->cut, cut, sizeof kept->cut);
  }
  // Whether the text at the position is the kept name between quotation marks (p is at most length_).
  bool sameKeptKey(const KeptName& kept, uint32_t p) const {
    if (kWordsInUnitOrder && kept.cut[0] && length_ - p >= kPackedUnits) {
      uint64_t w[2];
      std::memcpy(w, units_ + p, sizeof w);
      return ((w[0] & kept.cut[0]) == kept.packed[0]) & ((w[1] & kept.cut[1]) == kept.packed[1]);
    }
    const auto n = uint32_t(kept.name->length());
    return length_ - p > n + 1 && units_[p] == '"' && units_[p + 1 + n] == '"' &&
           sameUnits(kept.name, units_ + p + 1, int32_t(n));
  }

  static bool isSpace(Unit c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Reads the next token into token_ (and tokenString_ for strings and numbers). Kept small: strings and
  // numbers are read out of line, so that the structural tokens cost a few instructions.
  void next() {
    if (position_ >= length_) {
      token_ = kEnd;
      return;
    }
    Unit c = units_[position_];
    if (c <= ' ' && isSpace(c)) {
      do {
        if (++position_ >= length_) {
          token_ = kEnd;
          return;
        }
        c = units_[position_];
      } while (isSpace(c));
    }
    switch (c) {
      case '"':
        position_++;
        readString();
        token_ = kString;
        return;
      case ',':
      case ':':
      case '[':
      case ']':
      case '{':
      case '}':
        position_++;
        token_ = char(c);
        return;
      case 't':
        if (!matchWord("true", 4)) fail();
        token_ = kTrue;
        return;
      case 'f':
        if (!matchWord("false", 5)) fail();
        token_ = kFalse;
        return;
      case 'n':
        if (!matchWord("null", 4)) fail();
        token_ = kNull;
        return;
      default:
        if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
          readNumber();
          token_ = kNumber;
          return;
        }
        fail();
    }
  }

  // The token after a value. A ',', ']' or '}' right after it is read here without the call (what next
  // would read for it: no space to skip, one unit); each place that reads a value meets mostly the same of
  // them, which a branch of its own predicts. Anything else is read by next.
  [[gnu::always_inline]] void nextAfterValue() {
    if (position_ < length_) {
      Unit c = units_[position_];
      if (c == ',' || c == ']' || c == '}') {
        position_++;
        token_ = char(c);
        return;
      }
    }
    next();
  }

  // The token of an element or a member's value (after '[', ',' or ':'). A string or a number right there
  // is read here without next's dispatch, as next reads it; anything else (spaces, true, false, null, a
  // nested value, an error) by next.
  [[gnu::always_inline]] void nextValueToken() {
    if (position_ < length_) {
      Unit c = units_[position_];
      if (c == '"') {
        position_++;
        readString();
        token_ = kString;
        return;
      }
      if (c == '-' || (c >= '0' && c <= '9')) {
        readNumber();
        token_ = kNumber;
        return;
      }
    }
    next();
  }

  // The digits from the position on: how many, their value accumulated into m (exact while at most 19).
  uint32_t digits(uint64_t& m) {
    uint32_t p = position_;
    const uint32_t start = p;
    for (; p < length_; p++) {
      uint32_t d = uint32_t(units_[p]) - '0';
      if (d > 9) break;
      m = m * 10 + d;
    }
    position_ = p;
    return p - start;
  }

  // Out of line (see next). At most kIntegerDigits digits alone (no point, no exponent, not -0) are the
  // integer atom the number's double gives. Digits without an exponent, or with one of at most four
  // digits, that are at most 15 in all and scale within the exact powers of ten are read without the
  // general parser.
  [[gnu::noinline]] void readNumber() {
    uint32_t start = position_;
    bool negative = units_[position_] == '-';
    if (negative) position_++;
    uint64_t m = 0;
    uint32_t whole = digits(m);
    if (whole == 0) fail();
    if (whole <= kIntegerDigits && (m || !negative) &&
        (position_ >= length_ || (units_[position_] != '.' && (units_[position_] | 0x20) != 'e'))) {
      numberAtom_ = AvmCore::intToAtom(negative ? -int32_t(m) : int32_t(m));
      return;
    }
    numberAtom_ = kEmptyAtom;
    uint32_t fraction = 0;
    if (position_ < length_ && units_[position_] == '.') {
      position_++;
      fraction = digits(m);
      if (fraction == 0) fail();
    }
    bool exact = whole + fraction <= kExactDigits;
    int32_t scale = -int32_t(fraction);
    if (position_ < length_ && (units_[position_] == 'e' || units_[position_] == 'E')) {
      position_++;
      bool down = false;
      if (position_ < length_ && (units_[position_] == '+' || units_[position_] == '-'))
        down = units_[position_++] == '-';
      uint64_t e = 0;
      uint32_t n = digits(e);
      if (n == 0) fail();
      if (n <= 4)
        scale += down ? -int32_t(e) : int32_t(e);
      else
        exact = false;
    }
    // The digits as an integer below 2^53 times or over an exact power of ten: one correctly rounded
    // operation, the decimal conversion's own answer.
    double d = 0;
    if (exact && exactDecimalValue(m, scale, &d)) {
      numberValue_ = negative ? -d : d;
      return;
    }
    if (!parseDecimalNumber(units_ + start, int32_t(position_ - start), &d, false)) d = std::nan("");
    numberValue_ = d;
  }

  static constexpr uint32_t kExactDigits = 15;
  static constexpr uint32_t kIntegerDigits = 9;  // below 2^31

  static int hexValue(Unit c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  static bool isSurrogate(Unit c) { return sizeof(Unit) > 1 && c >= 0xD800 && c <= 0xDFFF; }

  // After the opening quotation mark: the string up to the closing one. A string without escapes and
  // surrogates is a range of the source; any other is gathered unit by unit. Out of line (see next).
  [[gnu::noinline]] void readString() {
    uint32_t start = position_;
    bool plain = true;
    for (;;) {
      position_ = json::nextSpecialUnit(units_, position_, length_);
      if (position_ >= length_) fail();
      Unit c = units_[position_];
      if (c == '"') break;
      if (c < 0x20) fail();
      // A backslash and the unit after it, or a surrogate.
      plain = false;
      position_ += c == '\\' ? 2 : 1;
    }
    uint32_t end = position_;
    position_++;  // the closing quotation mark
    if (plain && readingKey_) {
      keyIsIndex_ = text::parseArrayIndex(units_ + start, int32_t(end - start), &keyIndex_);
      if (!keyIsIndex_) {
        keyName_ = start == end ? core_->internString(core_->constant(ConstantString::empty))
                                : internedKey(start, end);
        plainName_ = start != end;
      }
      return;
    }
    if (plain) {
      auto n = int32_t(end - start);
      if (n == 0) {
        tokenString_ = core_->constant(ConstantString::empty);
      } else if (n > kLongestShared) {
        tokenString_ = source_->substring(int32_t(start), int32_t(end));
      } else {
        tokenString_ = shared(values_, units_ + start, n,
                              [&] { return source_->substring(int32_t(start), int32_t(end)); });
      }
      return;
    }
    // A short value of the same text read lately is its string again.
    RawValue* raw = nullptr;
    if (!readingKey_) {
      raw = &rawValues_[slotOf(units_ + start, int32_t(end - start), kSlots)];
      if (raw->value && raw->length == end - start &&
          text::equalUnits(units_ + raw->start, units_ + start, int32_t(end - start))) {
        tokenString_ = raw->value;
        return;
      }
    }
    // The string has at most as many units as its text.
    if (pending_.size() < end - start) pending_.resize(end - start);
    char16_t* out = pending_.data();
    for (uint32_t i = start; i < end;) {
      Unit c = units_[i++];
      if (isSurrogate(c)) {
        // A high surrogate with its low one stays a pair; any other surrogate of the text is U+FFFD.
        if (c <= 0xDBFF && i < end && units_[i] >= 0xDC00 && units_[i] <= 0xDFFF) {
          *out++ = char16_t(c);
          *out++ = char16_t(units_[i++]);
        } else {
          *out++ = char16_t(0xFFFD);
        }
        continue;
      }
      if (c != '\\') {
        *out++ = char16_t(c);
        continue;
      }
      Unit e = units_[i++];  // within the string: the scan above stepped over it
      switch (e) {
        case '"':
        case '/':
        case '\\':
          *out++ = char16_t(e);
          break;
        case 'b':
          *out++ = u'\b';
          break;
        case 'f':
          *out++ = u'\f';
          break;
        case 'n':
          *out++ = u'\n';
          break;
        case 'r':
          *out++ = u'\r';
          break;
        case 't':
          *out++ = u'\t';
          break;
        case 'u': {
          if (end - i < 4) fail();
          uint32_t v = 0;
          for (int k = 0; k < 4; k++) {
            int h = hexValue(units_[i++]);
            if (h < 0) fail();
            v = v << 4 | uint32_t(h);
          }
          *out++ = char16_t(v);
          break;
        }
        default:
          fail();
      }
    }
    auto n = int32_t(out - pending_.data());
    if (readingKey_ || n == 0 || n > kLongestShared) {
      tokenString_ = core_->newStringUTF16(pending_.data(), n);
    } else {
      tokenString_ =
          shared(values_, pending_.data(), n, [&] { return core_->newStringUTF16(pending_.data(), n); });
      *raw = RawValue{start, end - start, tokenString_};
    }
    if (readingKey_) {
      keyIsIndex_ = tokenString_->parseArrayIndex(&keyIndex_);
      if (!keyIsIndex_) keyName_ = core_->internString(tokenString_);
    }
  }

  // The interned string of the source's units from start to end: a key interned lately when it has those
  // units (it is still the interned one: it is alive), else the intern table's.
  String* internedKey(uint32_t start, uint32_t end) {
    auto n = int32_t(end - start);
    return shared(keys_, units_ + start, n,
                  [&] { return core_->internSubstring(source_, int32_t(start), int32_t(end)); });
  }

  // One of the slots, chosen by these n (> 0) units.
  template <class U>
  static uint32_t slotOf(const U* units, int32_t n, uint32_t slots) {
    uint32_t h = uint32_t(n) * 0x9E3779B1u ^ uint32_t(units[0]) * 0x85EBCA6Bu ^
                 uint32_t(units[n - 1]) * 0xC2B2AE35u ^ uint32_t(units[n / 2]) * 0x27D4EB2Fu;
    return (h >> 16) % slots;
  }
  template <class U>
  static bool sameUnits(const String* s, const U* units, int32_t n) {
    return s && s->length() == n &&
           (s->is8Bit() ? text::equalUnits(s->chars8(), units, n) : text::equalUnits(s->chars16(), units, n));
  }
  // The string of these n (> 0) units kept in slots (pairs chosen by the units, the one found or made
  // last first), else the one make() gives, kept from then on. A string never changes, so the same units
  // may be the same string again.
  template <class U, class Make>
  static String* shared(String** slots, const U* units, int32_t n, Make make) {
    String** pair = slots + 2 * slotOf(units, n, kSlots / 2);
    if (sameUnits(pair[0], units, n)) return pair[0];
    if (sameUnits(pair[1], units, n)) {
      std::swap(pair[0], pair[1]);
      return pair[0];
    }
    pair[1] = pair[0];
    pair[0] = make();
    return pair[0];
  }

  // A value, after the stack check.
  Atom parseValue() {
    core_->stackCheck(toplevel_);
    if (Atom v = scalarValue()) return v;
    return parseNested();
  }

  // An array's element or an object's member: a string, number, true, false or null is read where it is
  // met, without a call; the stack check is made first all the same.
  [[gnu::always_inline]] Atom parseMemberValue() {
    core_->stackCheck(toplevel_);
    if (Atom v = scalarValue()) return v;
    return parseValue();
  }

  // The value of a string, number, true, false or null token, with the token after it read; the empty
  // atom (no value's atom) for any other token, which is left to be read.
  [[gnu::always_inline]] Atom scalarValue() {
    switch (token_) {
      case kString: {
        Atom v = tokenString_->toAtom();
        nextAfterValue();
        return v;
      }
      case kNumber: {
        Atom v = numberAtom_ ? numberAtom_ : core_->doubleToAtom(numberValue_);
        nextAfterValue();
        return v;
      }
      case kTrue:
        nextAfterValue();
        return kTrueAtom;
      case kFalse:
        nextAfterValue();
        return kFalseAtom;
      case kNull:
        nextAfterValue();
        return kNullObjectAtom;
      default:
        return kEmptyAtom;
    }
  }

  Atom parseNested() {
    if (token_ == '[') return parseArray();
    if (token_ == '{') return parseObject();
    fail();
  }

  Atom parseArray() {
    if (!arrayClass_) arrayClass_ = ArrayClass::of(toplevel_);
    ArrayObject* array = arrayClass_->newArray();
    nextValueToken();
    if (token_ == ']') {
      nextAfterValue();
      return array->toAtom();
    }
    for (;;) {
      array->push(parseMemberValue());
      if (token_ == ']') break;
      if (token_ != ',') fail();
      nextValueToken();
    }
    nextAfterValue();
    return array->toAtom();
  }

  // The first kBatch members of an object go in together; any later one goes in as it comes.
  static constexpr uint32_t kBatch = 32;

  Atom parseObject() {
    ScriptObject* object =
        ScriptObject::create(toplevel_->objectVTable(), toplevel_->objectClass()->prototypePtr());
    const uint32_t depth = depth_++;
    uint32_t member = 0;
    nextKey(depth, member);
    if (token_ == '}') {
      depth_ = depth;
      nextAfterValue();
      return object->toAtom();
    }
    const uint32_t base = members_.size();
    bool batched = false;
    for (;;) {
      if (token_ != kString) fail();
      bool isIndex = keyIsIndex_;
      uint32_t index = keyIndex_;
      String* name = keyName_;
      // The colon right after the key, as next reads it.
      if (position_ < length_ && units_[position_] == ':') {
        position_++;
      } else {
        next();
        if (token_ != ':') fail();
      }
      nextValueToken();
      if (!batched) {
        // An index as the integer atom the store by index keys (the store by name turns one of 2^28 and
        // above into its interned text, as the store by index does).
        members_.push(isIndex ? AvmCore::uintToAtom(index) : name->toAtom());
        Atom value = parseMemberValue();
        members_.push(value);
        if (members_.size() - base == 2 * kBatch) {
          object->setAtomPropertiesInOrder(members_.at(base), kBatch, &layouts_);
          members_.truncate(base);
          batched = true;
        }
      } else {
        Atom value = parseMemberValue();
        if (isIndex)
          object->setUintProperty(index, value);
        else
          object->setAtomProperty(name->toAtom(), value);
      }
      if (token_ == '}') break;
      if (token_ != ',') fail();
      nextKey(depth, ++member);
    }
    if (!batched) {
      object->setAtomPropertiesInOrder(members_.at(base), (members_.size() - base) / 2, &layouts_);
      members_.truncate(base);
    }
    depth_ = depth;
    nextAfterValue();
    return object->toAtom();
  }

  Toplevel* toplevel_;
  AvmCore* core_;
  String* source_;
  const Unit* units_;  // the source's characters (collected strings do not move)
  uint32_t length_;
  ArrayClass* arrayClass_ = nullptr;  // found at the first array
  PendingAtoms members_;              // keys and values of the objects being read, innermost last
  HashtableLayouts layouts_;          // where the keys of objects read lately went in their tables
  uint32_t position_ = 0;
  std::u16string pending_;  // room for the units of an escaped string being read
  char token_ = kEnd;
  String* tokenString_ = nullptr;
  double numberValue_ = 0;
  Atom numberAtom_ = kEmptyAtom;  // the number token's integer atom, else empty: numberValue_ is boxed
  bool readingKey_ = false;
  bool keyIsIndex_ = false;
  uint32_t keyIndex_ = 0;
  String* keyName_ = nullptr;  // interned
  bool plainName_ = false;     // keyName_ was read without escapes and is no index
  uint32_t depth_ = 0;         // objects being read
  // Keys interned lately and string values of up to kLongestShared units read lately (the parser lives on
  // the native stack, whose scan keeps them).
  static constexpr uint32_t kSlots = 64;
  static constexpr int32_t kLongestShared = 32;
  String* keys_[kSlots] = {};
  String* values_[kSlots] = {};
  // Values with escapes or surrogates read lately by the units of their text (from start, length units
  // long), each the string its text was read as: the same text reads as the same units.
  struct RawValue {
    uint32_t start;
    uint32_t length;
    String* value;  // none while null
  };
  RawValue rawValues_[kSlots] = {};
  // The name last read plainly as each of the first members of objects at the first depths.
  static constexpr uint32_t kKeptDepths = 8;
  KeptName kept_[kKeptDepths][kBatch] = {};
};

}  // namespace

Atom parseJson(Toplevel* toplevel, String* text) {
  if (!text) text = toplevel->core()->constant(ConstantString::null);
  if (text->is8Bit()) return JsonParser<uint8_t>(toplevel, text, text->chars8()).parse();
  return JsonParser<char16_t>(toplevel, text, text->chars16()).parse();
}

}  // namespace korvex
