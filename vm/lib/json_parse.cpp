// The JSON parser. It scans one UTF-8 copy of the text with a one-token lookahead. While the text met
// no byte of 0x80 or more, byte offsets are code unit indexes of the source, so string runs are cut out
// of the source string without copying; after that they are made from the UTF-8 bytes. Leading zeros
// of numbers are accepted and the letters of true, false and null are matched without looking at the
// byte after them: both are what existing content relies on.
#include "vm/lib/json_parse.h"

#include <cmath>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/constant_strings.h"
#include "vm/core/exceptions.h"
#include "vm/core/number_conversion.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kJsonInvalidParseInput = 1132;

class JsonParser {
 public:
  JsonParser(Toplevel* toplevel, String* text)
      : toplevel_(toplevel), core_(toplevel->core()), source_(text), utf8_(text) {
    bytes_ = utf8_.bytes();
    length_ = uint32_t(utf8_.length());
  }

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
      if (bytes_[position_ + i] != uint8_t(word[i])) return false;
    position_ += n;
    return true;
  }

  // Reads the next token into token_ (and tokenString_ for strings and numbers).
  void next() {
    while (position_ < length_) {
      uint8_t c = bytes_[position_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      position_++;
    }
    if (position_ >= length_) {
      token_ = kEnd;
      return;
    }
    uint8_t c = bytes_[position_];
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

  uint32_t digits() {
    uint32_t start = position_;
    while (position_ < length_ && bytes_[position_] >= '0' && bytes_[position_] <= '9') position_++;
    return position_ - start;
  }

  void readNumber() {
    uint32_t start = position_;
    if (bytes_[position_] == '-') position_++;
    if (digits() == 0) fail();
    if (position_ < length_ && bytes_[position_] == '.') {
      position_++;
      if (digits() == 0) fail();
    }
    if (position_ < length_ && (bytes_[position_] == 'e' || bytes_[position_] == 'E')) {
      position_++;
      if (position_ < length_ && (bytes_[position_] == '+' || bytes_[position_] == '-')) position_++;
      if (digits() == 0) fail();
    }
    double d = 0;
    if (!parseDecimalNumber(bytes_ + start, int32_t(position_ - start), &d, false)) d = std::nan("");
    numberValue_ = d;
  }

  // The source's characters from byte start to byte end as a string.
  String* run(uint32_t start, uint32_t end) {
    if (start == end) return core_->constant(ConstantString::empty);
    if (ascii_) return source_->substring(int32_t(start), int32_t(end));
    return core_->newStringUTF8(bytes_ + start, int32_t(end - start));
  }

  static int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // After the opening quotation mark: the string up to the closing one. A string without escapes is one
  // run of the source; from the first escape on, the text's bytes and the escapes' UTF-8 gather in a buffer
  // of the parser's that becomes one string (an escaped surrogate unit, which has no UTF-8 of its own,
  // becomes a string of its own between the buffer's parts).
  void readString() {
    String* result = nullptr;
    uint32_t runStart = position_;
    bool escaped = false;
    pending_.clear();
    auto join = [&](String* part) { result = result ? String::append(result, part) : part; };
    auto gather = [&](uint32_t end) { pending_.insert(pending_.end(), bytes_ + runStart, bytes_ + end); };
    auto flush = [&] {
      if (pending_.empty()) return;
      join(core_->newStringUTF8(pending_.data(), int32_t(pending_.size())));
      pending_.clear();
    };
    for (;;) {
      if (position_ >= length_) fail();
      uint8_t c = bytes_[position_];
      if (c == '"') break;
      if (c < 0x20) fail();
      if (c >= 0x80 && ascii_) {
        // Cut what was ASCII from the source before switching to copies of the bytes.
        if (!escaped) {
          if (position_ > runStart) join(run(runStart, position_));
          runStart = position_;
        }
        ascii_ = false;
      }
      if (c != '\\') {
        position_++;
        continue;
      }
      if (!escaped) {
        if (position_ > runStart) join(run(runStart, position_));
        escaped = true;
      } else {
        gather(position_);
      }
      position_++;
      if (position_ >= length_) fail();
      uint8_t e = bytes_[position_++];
      char16_t unit = 0;
      switch (e) {
        case '"':
        case '/':
        case '\\':
          unit = e;
          break;
        case 'b':
          unit = '\b';
          break;
        case 'f':
          unit = '\f';
          break;
        case 'n':
          unit = '\n';
          break;
        case 'r':
          unit = '\r';
          break;
        case 't':
          unit = '\t';
          break;
        case 'u': {
          if (length_ - position_ < 4) fail();
          uint32_t v = 0;
          for (int i = 0; i < 4; i++) {
            int h = hexValue(bytes_[position_++]);
            if (h < 0) fail();
            v = v << 4 | uint32_t(h);
          }
          unit = char16_t(v);
          break;
        }
        default:
          fail();
      }
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        flush();
        join(core_->newStringUTF16(&unit, 1));
      } else if (unit < 0x80) {
        pending_.push_back(uint8_t(unit));
      } else if (unit < 0x800) {
        pending_.push_back(uint8_t(0xC0 | unit >> 6));
        pending_.push_back(uint8_t(0x80 | (unit & 0x3F)));
      } else {
        pending_.push_back(uint8_t(0xE0 | unit >> 12));
        pending_.push_back(uint8_t(0x80 | (unit >> 6 & 0x3F)));
        pending_.push_back(uint8_t(0x80 | (unit & 0x3F)));
      }
      runStart = position_;
    }
    if (escaped) {
      gather(position_);
      flush();
    } else if (position_ > runStart || !result) {
      join(run(runStart, position_));
    }
    position_++;  // the closing quotation mark
    tokenString_ = result;
  }

  Atom parseValue() {
    core_->stackCheck(toplevel_);
    switch (token_) {
      case kString: {
        Atom v = tokenString_->toAtom();
        next();
        return v;
      }
      case kNumber: {
        Atom v = core_->doubleToAtom(numberValue_);
        next();
        return v;
      }
      case kTrue:
        next();
        return kTrueAtom;
      case kFalse:
        next();
        return kFalseAtom;
      case kNull:
        next();
        return kNullObjectAtom;
      case '[':
        return parseArray();
      case '{':
        return parseObject();
      default:
        fail();
    }
  }

  Atom parseArray() {
    ArrayObject* array = ArrayClass::of(toplevel_)->newArray();
    next();
    if (token_ == ']') {
      next();
      return array->toAtom();
    }
    for (;;) {
      array->push(parseValue());
      if (token_ == ']') break;
      if (token_ != ',') fail();
      next();
    }
    next();
    return array->toAtom();
  }

  Atom parseObject() {
    ScriptObject* object =
        ScriptObject::create(toplevel_->objectVTable(), toplevel_->objectClass()->prototypePtr());
    next();
    if (token_ == '}') {
      next();
      return object->toAtom();
    }
    for (;;) {
      if (token_ != kString) fail();
      String* key = tokenString_;
      next();
      if (token_ != ':') fail();
      next();
      Atom value = parseValue();
      uint32_t index = 0;
      if (key->parseArrayIndex(&index))
        object->setUintProperty(index, value);
      else
        object->setAtomProperty(core_->internString(key)->toAtom(), value);
      if (token_ == '}') break;
      if (token_ != ',') fail();
      next();
    }
    next();
    return object->toAtom();
  }

  Toplevel* toplevel_;
  AvmCore* core_;
  String* source_;
  StringUtf8Buffer utf8_;
  std::vector<uint8_t> pending_;  // the escaped string being read, as UTF-8
  const uint8_t* bytes_ = nullptr;
  uint32_t length_ = 0;
  uint32_t position_ = 0;
  bool ascii_ = true;
  char token_ = kEnd;
  String* tokenString_ = nullptr;
  double numberValue_ = 0;
};

}  // namespace

Atom parseJson(Toplevel* toplevel, String* text) {
  if (!text) text = toplevel->core()->constant(ConstantString::null);
  JsonParser parser(toplevel, text);
  return parser.parse();
}

}  // namespace korvex
