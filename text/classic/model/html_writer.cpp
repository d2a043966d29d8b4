// The HTML writer: a range of the text with its formats as the HTML subset the reader takes back, one
// P (or LI, under an optional TEXTFORMAT) per paragraph, FONT elements for the face, size, colour, spacing
// and kerning that change between runs (a format opened earlier in the paragraph is returned to by closing
// what was opened after it), then the link, the image markup and the style elements of each run. Attribute
// values are escaped (`&`, `<`, `>`, `"`), so a quote in a link or face cannot add attributes; values
// without those characters are written as stored.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "player/core/util/c_string.h"
#include "player/core/util/utf16.h"
#include "text/classic/model/html_escape.h"
#include "text/classic/model/rich_edit.h"

namespace textclassic {

namespace {

constexpr size_t kFontStackLimit = 256;

void attribute(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendEscapedAttribute(out, value);
  out += '"';
}

// A Number as the script engine writes it.
std::string numberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buffer[40];
  if (v == std::trunc(v) && std::fabs(v) < 1e15)
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
  else
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

void utf8(std::string& out, uint32_t c) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(coreplayer::encodeUtf8CodePoint(c, bytes)));
}

const char* entityName(uint16_t c) {
  switch (c) {
    case '&':
      return "amp";
    case '"':
      return "quot";
    case '\'':
      return "apos";
    case '<':
      return "lt";
    case '>':
      return "gt";
    default:
      return nullptr;
  }
}

}  // namespace

void RichEdit::closeRunTags(std::string& out, const ECharFormat& f) const {
  if (f.flags & ECharFormat::kUnderline) out += "</U>";
  if (f.flags & ECharFormat::kItalic) out += "</I>";
  if (f.flags & ECharFormat::kBold) out += "</B>";
  if (!f.url.empty()) out += "</A>";
}

std::string RichEdit::exportHtml(int64_t begin, int64_t end) const {
  std::string out;
  if (end <= begin || lines.empty()) return out;
  out.reserve(static_cast<size_t>(std::min<int64_t>(end - begin + 2, 1 << 20)));
  const int32_t v = swfVersion;
  static const char* const kAligns[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};
  bool paragraphOpen = false, listItem = false, textFormatOpen = false;
  int32_t current = -1;
  std::vector<int32_t> fonts;  // the formats of the open FONT elements, in opening order
  size_t openFonts = 0;
  auto faceOf = [v](const ECharFormat& f) -> const std::string& {
    return v <= 5 ? f.font.legacyName : f.font.name;
  };
  auto closeFonts = [&] {
    for (size_t i = 0; i < openFonts; i++) out += "</FONT>";
    openFonts = 0;
    fonts.clear();
  };
  auto closeParagraph = [&] {
    if (current >= 0) closeRunTags(out, charFormats[current]);
    closeFonts();
    out += listItem ? "</LI>" : "</P>";
    current = -1;
    paragraphOpen = listItem = false;
  };
  auto openLinkAndImage = [&](const ECharFormat& f) {
    auto link = [&] {
      if (f.url.empty()) return;
      out += "<A";
      attribute(out, "HREF", f.url);
      attribute(out, "TARGET", f.target);
      out += '>';
    };
    if (v <= 7) out += f.imageMarkup;
    link();
    if (v >= 8) out += f.imageMarkup;
    if (f.flags & ECharFormat::kBold) out += "<B>";
    if (f.flags & ECharFormat::kItalic) out += "<I>";
    if (f.flags & ECharFormat::kUnderline) out += "<U>";
  };

  TextPosition p = locate(begin);
  int64_t index = begin;
  for (int32_t li = p.line, offset = p.offset; index < end && li < lineCount(); li++, offset = 0) {
    const ELine* l = lines[li].get();
    for (int32_t o = offset; o < l->count() && index < end; o++, index++) {
      const EChar& c = l->chars[o];
      if (!paragraphOpen) {
        const EParaFormat& pf = paraFormats[c.paraFormat];
        bool bulleted = false;
        if (v >= 6) {
          if (textFormatOpen) out += "</TEXTFORMAT>";
          textFormatOpen = false;
          if (!pf.isDefault()) {
            out += "<TEXTFORMAT";
            const std::pair<const char*, int32_t> values[] = {{"LEFTMARGIN", pf.leftMargin},
                                                              {"RIGHTMARGIN", pf.rightMargin},
                                                              {"INDENT", pf.indent},
                                                              {"LEADING", pf.leading},
                                                              {"BLOCKINDENT", pf.blockIndent}};
            for (auto [name, value] : values)
              if (value != 0) attribute(out, name, std::to_string(value / 20));
            if (!pf.tabStops.empty()) attribute(out, "TABSTOPS", pf.tabStopsToString());
            out += '>';
            textFormatOpen = true;
          }
          bulleted = pf.bullet;
        }
        if (bulleted) {
          out += "<LI>";
          listItem = true;
        } else {
          out += "<P";
          attribute(out, "ALIGN", pf.align >= 0 && pf.align <= 3 ? kAligns[pf.align] : "");
          out += '>';
        }
        paragraphOpen = true;
      }
      if (c.charFormat != current) {
        const ECharFormat& f = charFormats[c.charFormat];
        bool face = true, size = true, colour = true, spacing = true, kerning = true;
        if (current >= 0) {
          const ECharFormat& was = charFormats[current];
          closeRunTags(out, was);
          face = !coreplayer::equalsNoCase(faceOf(was).c_str(), faceOf(f).c_str());
          size = was.size != f.size;
          colour = (was.color & 0xFFFFFF) != (f.color & 0xFFFFFF);
          spacing = was.letterSpacing != f.letterSpacing;
          kerning = (was.flags & ECharFormat::kKerning) != (f.flags & ECharFormat::kKerning);
        }
        if (face || size || colour || spacing || kerning) {
          size_t k = 0;
          for (size_t i = fonts.size(); i > 0 && !k; i--)
            if (fonts[i - 1] == c.charFormat) k = i;
          if (!k) {
            if (fonts.size() < kFontStackLimit) fonts.push_back(c.charFormat);
            openFonts++;
            out += "<FONT";
            if (face) attribute(out, "FACE", faceOf(f));
            if (size) attribute(out, "SIZE", std::to_string(f.size < 0 ? f.size / -20 : f.size / 10));
            if (colour) {
              char hex[8];
              std::snprintf(hex, sizeof hex, "#%02X%02X%02X", f.color >> 16 & 0xFF, f.color >> 8 & 0xFF,
                            f.color & 0xFF);
              attribute(out, "COLOR", hex);
            }
            if (spacing) attribute(out, "LETTERSPACING", numberText(f.letterSpacing / 20.0));
            if (kerning) attribute(out, "KERNING", (f.flags & ECharFormat::kKerning) ? "1" : "0");
            out += '>';
          } else {
            const size_t n = openFonts;
            if (v >= 8) {
              for (size_t i = k; i < n; i++) out += "</FONT>";
              openFonts = k;
              fonts.resize(std::min(fonts.size(), k));
            } else {
              for (size_t i = 0;; i++) {
                out += "</FONT>";
                if (openFonts) openFonts--;
                if (fonts.size() > openFonts) fonts.pop_back();
                if (!(k + i < n - i - 1) || openFonts == 0) break;
              }
            }
          }
        }
        openLinkAndImage(f);
        current = c.charFormat;
      }
      const uint16_t code = c.code;
      if (isLineEnd(code)) {
        closeParagraph();
        continue;
      }
      if (const char* entity = entityName(code)) {
        out += '&';
        out += entity;
        out += ';';
      } else if (v <= 5) {
        if (code >= 256) out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
      } else if (code >= 0xD800 && code <= 0xDBFF) {
        if (o + 1 < l->count() && index + 1 < end && l->chars[o + 1].code >= 0xDC00 &&
            l->chars[o + 1].code <= 0xDFFF) {
          utf8(out, 0x10000 + ((uint32_t{code} - 0xD800) << 10) + (l->chars[o + 1].code - 0xDC00));
          o++;
          index++;
        } else {
          utf8(out, 0xFFFD);
        }
      } else {
        utf8(out, code);
      }
    }
  }
  if (paragraphOpen) closeParagraph();
  if (textFormatOpen) out += "</TEXTFORMAT>";
  return out;
}

}  // namespace textclassic
