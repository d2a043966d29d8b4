// Setting a field's text, plain or in its HTML subset. The reader walks the player's XML tokenizer's
// tokens over a stack of open elements (`HtmlFormatStack`): an element pushes the current formats and
// applies its attributes, its end tag pops them back. Paragraph ends take the format of the last "/font" or
// "/span" (the base format), inline images record their markup and a one-space placeholder. Style sheets
// are not attached to fields yet, so no element finds a style.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag/telemetry.h"
#include "player/core/util/c_string.h"
#include "player/core/util/xml_tokenizer.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/font_glyphs.h"
#include "text/classic/model/html_escape.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/style_sheet_impl.h"
#include "text/classic/model/text_format_record.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

using coreplayer::equalsNoCase;

namespace {

std::string escapeAttribute(const std::string& v) {
  std::string out;
  appendEscapedAttribute(out, v);
  return out;
}

bool isWhite(uint16_t c) {
  return c == 9 || c == 10 || c == 13 || c == 32;
}

bool endsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

// The stack of open elements: each entry keeps the formats current at its push.
class HtmlFormatStack {
 public:
  struct Entry {
    std::string tag;  // empty for the internal entries
    bool named = false;
    ECharFormat charFormat;
    EParaFormat paraFormat;
    int32_t display = 0;  // 0 block, 1 inline, 2 none, 3 no style
  };
  explicit HtmlFormatStack(RichEdit* r) : r_(r) {}
  void push(const char* tag) {
    Entry e;
    if (tag) {
      e.tag = tag;
      e.named = true;
    }
    e.charFormat = r_->charFormat;
    e.paraFormat = r_->paraFormat;
    entries_.push_back(std::move(e));
  }
  void pop() {
    if (entries_.empty()) return;
    r_->charFormat = entries_.back().charFormat;
    r_->paraFormat = entries_.back().paraFormat;
    entries_.pop_back();
  }
  // Pops the top entry when it is the element `tag`.
  void popIf(const char* tag) {
    if (!entries_.empty() && entries_.back().named && equalsNoCase(entries_.back().tag.c_str(), tag)) pop();
  }
  bool topIs(const char* tag) const {
    return !entries_.empty() && entries_.back().named && equalsNoCase(entries_.back().tag.c_str(), tag);
  }
  bool hidden() const { return !entries_.empty() && entries_.back().display == 2; }
  Entry* top() { return entries_.empty() ? nullptr : &entries_.back(); }
  void popAll() {
    while (!entries_.empty()) pop();
  }

 private:
  RichEdit* r_;
  std::vector<Entry> entries_;
};

bool RichEdit::setText(const char* text, int32_t asHtml) {
  TelemetrySpanScope span(".rend.text.set", host ? host->telemetry() : nullptr);
  if (!text) text = "";
  // With a sheet attached the text is always read as HTML.
  const bool html = (asHtml == 1 && (flags & kHtml) != 0) || styleSheetHolder();
  if (html && readingHtml) return false;
  if (asHtml == 1 && styleSheetHolder()) styleSheetSource = text;
  // The styled link's formats are the old text's.
  if (styleSheetHolder()) anchorStyle = {};
  bool unchanged = false;
  if (asHtml == 1) {
    std::string now = html ? exportHtml(0, length) : currentText();
    if (html) {
      unchanged = now == text;
    } else {
      std::string a = now, b = text;
      std::replace(a.begin(), a.end(), '\n', '\r');
      std::replace(b.begin(), b.end(), '\n', '\r');
      unchanged = a == b;
    }
    if (swfVersion <= 8 || !formatsFromSelection || !variablePath.empty()) {
      charFormat.setUrl(std::string());
    } else {
      charFormat = savedCharFormat;
      paraFormat = savedParaFormat;
      formatsFromSelection = false;
    }
  } else if (selectionStart == 0 && selectionEnd == 0 && static_cast<int64_t>(std::strlen(text)) == length) {
    unchanged = getTextRange(0, length, "\r") == text;
  }
  bool matrixDone = false;
  if (unchanged) {
    bool relaid = updateTextMatrix();
    if (!relaid && !textNeverSet) return false;
    matrixDone = true;
  }
  textNeverSet = false;
  boundsValid = false;
  if (charFormats.size() > 1) charFormats.resize(1);
  if (!matrixDone) updateTextMatrix();
  const int64_t keptStart = selectionStart, keptEnd = selectionEnd;
  removeLines(0, lineCount() - 1);
  length = 0;
  insertLine(0);
  selectionStart = selectionEnd = 0;
  clearImages();
  cachedTextWidth = -1;
  if (html) {
    readHtml(text);
  } else {
    settingText = true;
    std::string plain = text;
    std::replace(plain.begin(), plain.end(), '\r', '\n');
    if (!plain.empty())
      insertBytes(plain.data(), static_cast<int32_t>(plain.size()), false);
    else
      reflow(0, 0);
  }
  scrollV = std::clamp(scrollV, 0, maxScrollV());
  scrollH = std::clamp(scrollH, 0, maxScrollH());
  settingText = true;
  setSelection(std::clamp<int64_t>(keptStart, 0, length), std::clamp<int64_t>(keptEnd, 0, length));
  settingText = false;
  return true;
}

void RichEdit::readHtml(const char* text) {
  readingHtml = true;
  CharFormatIndexScope formatIndex(this);
  coreplayer::XmlTokenizer tokens;
  tokens.collapseWhite = condenseWhite;
  tokens.setSource(text, swfVersion, host && host->codePageEntities(), true,
                   swfVersion == 6 || swfVersion == 7);
  // A field from a tag (or any field of SWF 7 and lower) starts its HTML from the tag's look; a
  // script-made field keeps its own formats.
  const uint8_t* tagData = nullptr;
  int32_t tagLength = 0;
  if (node && (swfVersion <= 7 || coreplayer::characterData(node->character(), &tagData, &tagLength))) {
    defaultFormatFromTag(&charFormat, &paraFormat);
    if (swfVersion <= 7) paraFormat.align = EParaFormat::kLeft;
  }
  HtmlFormatStack stack(this);
  stack.push(nullptr);
  ECharFormat baseFormat = charFormat;
  bool inParagraph = false, paragraphStyled = false, atStart = true;
  const bool lineBreaks = swfVersion < 7 || (flags & kMultiline) != 0;
  auto insert = [this](const char* bytes, size_t n) {
    if (n > 0) insertBytes(bytes, static_cast<int32_t>(n), false);
  };
  auto lastIsBreak = [this] {
    EChar c;
    return length > 0 && charAt(length - 1, &c) && isLineEnd(c.code);
  };
  auto paragraphEnd = [&](bool always) {
    charFormat = baseFormat;
    stack.push(nullptr);
    if (always || lineBreaks) insert("\n", 1);
    stack.pop();
  };
  auto intAttr = [](const coreplayer::XmlToken& t, const char* name, int32_t* out) {
    return t.getAttribute(name) && t.getAttributeInt(name, out);
  };
  // The attached sheet's style of an element (a class when not `isTag`) merged into the current formats;
  // the top entry takes its display. False without a sheet or such a style.
  StyleSheetImpl* const sheet = styleSheet();
  auto applyStyle = [&](const char* selector, bool isTag) {
    if (!sheet || !selector) return false;
    std::string name = isTag ? selector : std::string(".") + selector;
    for (char& c : name) c = static_cast<char>(coreplayer::foldLower(static_cast<uint8_t>(c)));
    const TextFormatRecord* style = sheet->getStyle(name);
    if (!style) return false;
    style->applyTo(&charFormat, swfVersion, false);
    style->applyTo(&paraFormat);
    formatsFromSelection = false;
    if (HtmlFormatStack::Entry* top = stack.top()) top->display = style->display;
    return true;
  };

  coreplayer::XmlToken token;
  const char* entities = coreplayer::xmlEntityTable();
  while (tokens.nextToken(&token, entities) == coreplayer::kXmlOk) {
    if (token.kind == coreplayer::kXmlTokenText || token.kind == coreplayer::kXmlTokenCdata) {
      if (!stack.hidden()) {
        const char* t = token.text();
        size_t n = std::strlen(t);
        if (swfVersion >= 8 && condenseWhite) {
          EChar last;
          bool skip = length == 0 || (charAt(length - 1, &last) && isWhite(last.code));
          while (skip && n > 0 && isWhite(static_cast<uint8_t>(*t))) t++, n--;
        }
        insert(t, n);
      }
      atStart = false;
      token.clear();
      continue;
    }
    if (token.kind != coreplayer::kXmlTokenElement) {
      token.clear();
      continue;
    }
    const char* name = token.text();
    auto is = [name](const char* n) { return equalsNoCase(name, n); };
    const char* const styleClass = token.getAttribute("class");
    if (is("p")) {
      stack.push(name);
      bool styled = applyStyle("p", true) || applyStyle("body", true);
      styled = applyStyle(styleClass, false) || styled;
      if (const char* align = token.getAttribute("align")) {
        static const char* const kAligns[] = {"left", "right", "center", "justify"};
        paraFormat.align = 0;
        for (int32_t i = 0; i < 4; i++)
          if (equalsNoCase(align, kAligns[i])) paraFormat.align = i;
      }
      inParagraph = true;
      paragraphStyled = styled;
    } else if (is("/p")) {
      if (paragraphStyled) baseFormat = charFormat;
      if (inParagraph) paragraphEnd(false);
      stack.popIf("p");
      inParagraph = paragraphStyled = false;
    } else if (is("br")) {
      if (!stack.hidden() && lineBreaks) insert("\n", 1);
    } else if (is("sbr")) {
      if (!stack.hidden()) insert("\r", 1);
    } else if (is("tab")) {
      if (!stack.hidden()) insert("\t", 1);
    } else if (is("a")) {
      stack.push(name);
      applyStyle("a", true);
      if (styleClass)
        applyStyle(styleClass, false);
      else
        applyStyle("A:link", true);
      if (const char* href = token.getAttribute("href")) {
        std::string url = href;
        if (swfVersion <= 7 && url.size() > 128) url.resize(128);
        charFormat.setUrl(url);
      }
      if (const char* target = token.getAttribute("target")) charFormat.setTarget(target);
    } else if (is("font")) {
      stack.push(name);
      if (const char* face = token.getAttribute("face")) charFormat.setFace(face, face);
      if (const char* colour = token.getAttribute("color"); colour && colour[0] == '#' && colour[1]) {
        char* end = nullptr;
        unsigned long v = std::strtoul(colour + 1, &end, 16);
        if (end && *end == 0) charFormat.color = static_cast<uint32_t>(v) | 0xFF000000;
      }
      if (const char* size = token.getAttribute("size")) {
        char* end = nullptr;
        long n = std::strtol(size, &end, 10);
        if (end != size) {
          int64_t twips = 20 * int64_t{n};
          if (size[0] == '+' || size[0] == '-') twips += std::abs(int64_t{charFormat.size});
          if (twips > 2540 && swfVersion < 12) twips = 2540;
          if (twips < 20) twips = 20;
          twips = std::min<int64_t>(twips, 0x7FFFFFF);
          charFormat.setSize(-static_cast<int32_t>(twips));
        }
      }
      if (swfVersion >= 8) {
        double spacing = 0;
        if (token.getAttribute("letterspacing") && token.getAttributeNumber("letterspacing", &spacing) &&
            std::isfinite(spacing) && std::fabs(spacing) < 1e6) {
          charFormat.letterSpacing = static_cast<int32_t>(std::lround(20 * spacing));
          charFormat.invalidateMetrics();
        }
        if (const char* kerning = token.getAttribute("kerning")) {
          int32_t k = 0;
          if (equalsNoCase(kerning, "true"))
            charFormat.setFlags(charFormat.flags | ECharFormat::kKerning);
          else if (token.getAttributeInt("kerning", &k))
            charFormat.setFlags(k ? charFormat.flags | ECharFormat::kKerning
                                  : charFormat.flags & ~ECharFormat::kKerning);
        }
      }
    } else if (is("b") || is("i") || is("u")) {
      stack.push(name);
      uint32_t bit = is("b") ? ECharFormat::kBold : is("i") ? ECharFormat::kItalic : ECharFormat::kUnderline;
      charFormat.setFlags(charFormat.flags | bit);
    } else if (is("/b") || is("/i") || is("/a") || is("/u")) {
      stack.popIf(name + 1);
    } else if (is("/font") || is("/span")) {
      baseFormat = charFormat;
      stack.popIf(name + 1);
    } else if (is("li")) {
      if (length > 0 && !lastIsBreak() && lineBreaks && !stack.hidden()) insert("\n", 1);
      stack.push(name);
      const bool styled = applyStyle("li", true);
      paragraphStyled = applyStyle(styleClass, false) || styled;
      paraFormat.bullet = true;
    } else if (is("/li")) {
      if (paragraphStyled) baseFormat = charFormat;
      if (stack.topIs("li")) {
        if (lineBreaks && !stack.hidden()) insert("\n", 1);
        stack.pop();
      }
      paragraphStyled = false;
    } else if (is("textformat")) {
      stack.push(name);
      int32_t v = 0;
      if (intAttr(token, "leftmargin", &v)) paraFormat.leftMargin = 20 * v;
      if (intAttr(token, "rightmargin", &v)) paraFormat.rightMargin = 20 * v;
      if (intAttr(token, "indent", &v)) paraFormat.indent = 20 * v;
      if (intAttr(token, "blockindent", &v)) paraFormat.blockIndent = 20 * v;
      if (intAttr(token, "leading", &v)) paraFormat.leading = 20 * v;
      if (const char* stops = token.getAttribute("tabstops")) paraFormat.parseTabStops(stops);
    } else if (is("/textformat")) {
      stack.popIf("textformat");
    } else if (is("span")) {
      stack.push(name);
      applyStyle(styleClass, false);
    } else if (is("img")) {
      const int32_t sandbox = host ? host->sandboxType(movie()) : 0;
      const char* src = token.getAttribute("src");
      if (swfVersion >= 7 && sandbox != 4 && sandbox != 5 && src) {
        ImageTag image;
        image.index = selectionEnd;
        image.source = src;
        for (const char* ext : {".jpg", ".swf", ".JPG", ".SWF", ".png", ".PNG", ".gif", ".GIF"})
          image.isMediaFile = image.isMediaFile || endsWith(image.source, ext);
        std::string markup = "<IMG SRC=\"" + escapeAttribute(image.source) + "\"";
        int32_t v = 0;
        if (intAttr(token, "width", &v)) {
          image.width = v;
          markup += " WIDTH=\"" + std::to_string(v) + "\"";
        }
        if (intAttr(token, "height", &v)) {
          image.height = v;
          markup += " HEIGHT=\"" + std::to_string(v) + "\"";
        }
        if (const char* alt = token.getAttribute("alt")) {
          image.alt = alt;
          markup += " ALT=\"" + escapeAttribute(alt) + "\"";
        }
        if (const char* id = token.getAttribute("id")) {
          image.id = id;
          markup += " ID=\"" + escapeAttribute(id) + "\"";
        }
        if (const char* align = token.getAttribute("align")) {
          image.align = std::strcmp(align, "right") == 0 ? 1 : 0;
          markup += image.align ? " ALIGN=\"right\"" : " ALIGN=\"left\"";
        }
        if (intAttr(token, "vspace", &v)) {
          image.vspace = v;
          markup += " VSPACE=\"" + std::to_string(v) + "\"";
        }
        if (intAttr(token, "hspace", &v)) {
          image.hspace = v;
          markup += " HSPACE=\"" + std::to_string(v) + "\"";
        }
        if (const char* check = token.getAttribute("checkpolicyfile"); check && equalsNoCase(check, "true")) {
          image.checkPolicyFile = true;
          markup += " CHECKPOLICYFILE=\"true\"";
        }
        markup += ">";
        image.url = charFormat.url;
        image.target = charFormat.target;
        image.firstInText = atStart;
        stack.push(name);
        charFormat.imageMarkup = markup;
        charFormat.setSize(-40);
        if (!stack.hidden()) insert(" ", 1);
        stack.pop();
        images.push_back(std::move(image));
        atStart = false;
      }
    } else if (name[0] == '/') {
      // An end tag of an element without a style: it matches the top entry or nothing.
      if (stack.topIs(name + 1)) {
        HtmlFormatStack::Entry* top = stack.top();
        if (top->display == 1) baseFormat = charFormat;
        if (top->display == 0 || top->display == 2) {
          if (paragraphStyled) baseFormat = charFormat;
          if (inParagraph) paragraphEnd(true);
          inParagraph = paragraphStyled = false;
        }
        stack.pop();
      }
    } else {
      // An element the table does not hold: a style of its name opens it like a paragraph; without one its
      // text keeps the surrounding format.
      stack.push(name);
      if (applyStyle(name, true)) {
        inParagraph = paragraphStyled = true;
      } else {
        stack.top()->display = 3;
        stack.pop();
      }
    }
    token.clear();
  }
  if (swfVersion >= 8) reflow(0, 0);
  readingHtml = false;
  stack.popAll();
}

}  // namespace textclassic
