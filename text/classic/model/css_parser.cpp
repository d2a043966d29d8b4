// The CSS reader of style sheets, its font family mapper and its colour readers. The reader walks the text
// once: a rule is a list of at most 16 selectors and a block of "key: value" declarations; every error
// leaves the block with a flag set, and the flag makes the whole text read as nothing. The legacy engine's
// reading differs in four points, each a flag of the reader.
#include "text/classic/model/css_parser.h"

#include <cstddef>

#include "player/core/util/c_string.h"

namespace textclassic {

namespace {

constexpr size_t kMaxSelectors = 16;

bool isCssSpace(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

char asciiLower(char c) {
  return static_cast<char>(coreplayer::foldLower(static_cast<uint8_t>(c)));
}

char asciiUpper(char c) {
  return static_cast<char>(coreplayer::foldUpper(static_cast<uint8_t>(c)));
}

// "font-size" as "fontSize": each hyphen goes and the letter after it is upper-cased; a final hyphen stays.
std::string camelCased(std::string_view key) {
  std::string out;
  for (size_t i = 0; i < key.size(); i++) {
    if (key[i] == '-' && i + 1 < key.size()) {
      out.push_back(asciiUpper(key[++i]));
    } else {
      out.push_back(key[i]);
    }
  }
  return out;
}

// How the legacy engine reads differently from the newer one.
struct CssDialect {
  bool skipComments = false;         // "/* ... */" counts as white space
  bool skipExtraSelectors = false;   // selectors past the 16th are skipped rather than failing
  bool keepNameCase = false;         // selector names stay as written
  bool openBraceAtEndFails = false;  // "p{" with nothing after it reads as nothing
};

class CssReader {
 public:
  CssReader(std::string_view text, CssDialect dialect) : text_(text), dialect_(dialect) {}

  std::optional<CssStyles> read() {
    while (true) {
      const Step step = rule();
      if (step == Step::kNull || (step == Step::kNextRule && !atEnd())) {
        if (step == Step::kNull) return std::nullopt;
        continue;
      }
      if (error_) return std::nullopt;
      // The styles R holds take the declarations their selectors gathered.
      for (size_t i = 0; i < out_.styles.size(); i++) out_.styles[i].declarations = styles_[slotOf_[i]];
      return std::move(out_);
    }
  }

 private:
  enum class Step { kNextRule, kResult, kNull };

  bool atEnd() const { return at_ >= text_.size(); }
  void skipSpace() {
    while (!atEnd()) {
      if (isCssSpace(text_[at_])) {
        at_++;
      } else if (dialect_.skipComments && text_.compare(at_, 2, "/*") == 0) {
        const size_t close = text_.find("*/", at_ + 2);
        at_ = close == std::string_view::npos ? text_.size() : close + 2;  // an open comment ends the text
      } else {
        break;
      }
    }
  }

  // A style of a new name, or a fresh one replacing the earlier style of the same name in its place.
  size_t newStyle(std::string name) {
    for (size_t i = 0; i < out_.styles.size(); i++) {
      if (out_.styles[i].name == name) {
        styles_.push_back({});
        slotOf_[i] = styles_.size() - 1;
        return styles_.size() - 1;
      }
    }
    out_.styles.push_back({std::move(name), {}});
    styles_.push_back({});
    slotOf_.push_back(styles_.size() - 1);
    return styles_.size() - 1;
  }

  Step rule() {
    std::vector<size_t> selectors;
    while (true) {
      skipSpace();
      const size_t start = at_;
      while (!atEnd() && !isCssSpace(text_[at_]) && text_[at_] != ',' && text_[at_] != '{') at_++;
      std::string name(text_.substr(start, at_ - start));
      if (atEnd()) return name.empty() && !error_ ? Step::kResult : Step::kNull;
      if (selectors.size() < kMaxSelectors) {
        if (!dialect_.keepNameCase)
          for (char& c : name) c = asciiLower(c);
        selectors.push_back(newStyle(std::move(name)));
      } else if (!dialect_.skipExtraSelectors) {
        return Step::kNull;
      }
      skipSpace();
      if (atEnd()) return Step::kNull;
      const char c = text_[at_++];
      if (c == ',') continue;
      if (c != '{') return Step::kNull;
      break;
    }
    if (atEnd() || error_) return error_ || dialect_.openBraceAtEndFails ? Step::kNull : Step::kResult;
    declarations(selectors);
    return Step::kNextRule;
  }

  void declarations(const std::vector<size_t>& selectors) {
    while (true) {
      error_ = false;
      if (atEnd()) return;
      if (text_[at_] == '}') {
        at_++;
        return;
      }
      skipSpace();
      if (atEnd()) {
        error_ = true;
        return;
      }
      // Blanks before the block's end ("p { }") end it like the brace itself.
      if (text_[at_] == '}') {
        at_++;
        return;
      }
      const size_t keyStart = at_;
      while (!atEnd() && !isCssSpace(text_[at_]) && text_[at_] != ':') at_++;
      skipSpace();
      if (atEnd() || text_[at_] != ':') {
        error_ = true;
        if (!atEnd() && text_[at_] == '}') at_++;
        return;
      }
      const std::string key = camelCased(text_.substr(keyStart, at_ - keyStart));
      at_++;  // the ":"
      skipSpace();
      if (atEnd()) {
        error_ = true;
        return;
      }
      const size_t valueStart = at_;
      while (!atEnd() && text_[at_] != ';' && text_[at_] != '\n' && text_[at_] != '\r' && text_[at_] != '}')
        at_++;
      if (atEnd()) {
        error_ = true;
        return;
      }
      const std::string value(text_.substr(valueStart, at_ - valueStart));
      for (size_t s : selectors) styles_[s].push_back({key, value});
      if (text_[at_] == ';') at_++;
      skipSpace();
    }
  }

  std::string_view text_;
  CssDialect dialect_;
  size_t at_ = 0;
  bool error_ = false;
  CssStyles out_;
  // Every style object made, and for each name of `out_` the one it holds now.
  std::vector<std::vector<std::pair<std::string, std::string>>> styles_;
  std::vector<size_t> slotOf_;
};

}  // namespace

std::optional<CssStyles> parseCss(std::string_view text) {
  return CssReader(text, CssDialect{}).read();
}

std::optional<CssStyles> parseLegacyCss(std::string_view text, int version) {
  CssDialect dialect;
  dialect.skipComments = version >= 8;
  dialect.skipExtraSelectors = true;
  dialect.keepNameCase = true;
  dialect.openBraceAtEndFails = true;
  return CssReader(text, dialect).read();
}

std::optional<std::string> parseCssFontFamily(std::string_view text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isCssSpace(text[at])) at++;
    std::string name;
    if (at < text.size() && text[at] == '"') {
      const size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) {
        name = std::string(text.substr(at + 1));
        at = text.size();
      } else {
        name = std::string(text.substr(at + 1, close - at - 1));
        at = close + 1;
        while (at < text.size() && isCssSpace(text[at])) at++;
        if (at < text.size() && text[at] != ',') break;  // the name is dropped and the scan stops
        at++;
      }
    } else {
      const size_t comma = text.find(',', at);
      const size_t end = comma == std::string_view::npos ? text.size() : comma;
      name = std::string(text.substr(at, end - at));
      at = end + 1;
    }
    if (name.empty()) continue;
    if (coreplayer::equalsNoCase(name.c_str(), "sans-serif"))
      name = "_sans";
    else if (coreplayer::equalsNoCase(name.c_str(), "serif"))
      name = "_serif";
    else if (coreplayer::equalsNoCase(name.c_str(), "mono"))
      name = "_typewriter";
    names.push_back(std::move(name));
  }
  if (names.empty()) return std::nullopt;
  std::string out = names[0];
  for (size_t i = 1; i < names.size(); i++) out += "," + names[i];
  return out;
}

uint32_t parseCssColor(std::string_view text) {
  if (text.empty() || text[0] != '#') return 0;
  uint32_t value = 0;
  size_t at = 1;
  for (; at < text.size(); at++) {
    const char c = text[at];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) break;
    if (at > 6) return 0;  // a seventh digit
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  for (; at < text.size(); at++)
    if (!isCssSpace(text[at])) return 0;
  return value;
}

std::optional<uint32_t> parseLegacyCssColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint32_t value = 0;
  for (size_t at = 1; at < 7; at++) {
    const int digit = coreplayer::hexDigitValue(static_cast<uint8_t>(text[at]));
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace textclassic
