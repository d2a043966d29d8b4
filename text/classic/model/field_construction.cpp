// A field made for a display node: its settings from the edit-text tag (read bounded: what lies past the
// tag's end reads as 0), its first format from the tag and its font, its binding to a legacy variable
// (registered under the path the player resolves, re-bound when the name changes), the refresh from that
// variable or the initial text, and the bounds of a field that sizes itself to its text.
#include <algorithm>
#include <string>

#include "player/movie/node/sobject.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/text_focus_snapshot.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"
#include "vm/gc/atom_bits.h"

namespace textclassic {

namespace {

constexpr int32_t kGutter = 40;  // twips on every side of the text

}  // namespace

void RichEdit::initFromNode(coreplayer::SObject* n) {
  node = n;
  const coreplayer::CharacterDef* def = n ? n->character() : nullptr;
  coreplayer::ScriptPlayer* owner = movie();
  const uint8_t* data = nullptr;
  int32_t length = 0;
  flags = 0;
  maxChars = 0;
  if (def && coreplayer::characterData(def, &data, &length)) {
    coreplayer::SwfBitParser tag;
    tag.attach(data, 0, length);
    flags = tag.readU16();
    if (flags & kBorder) flags |= kBackground;
    if (flags & kAutoSizeTag) autoSize = kAutoLeft;
    if (flags & kHasFont) {
      tag.skip(4);
    } else if ((flags & kHasFontClass) && owner && owner->actionScript3) {
      tag.skipString();
      tag.skip(2);
    }
    if (flags & kHasTextColor) tag.skip(4);
    maxChars = (flags & kHasMaxLength) ? tag.readU16() : 0;
    if (flags & kHasLayout) {
      uint32_t align = tag.readByte();
      if (!(flags & kHtml)) paraFormat.align = static_cast<int32_t>(align);
      paraFormat.leftMargin = tag.readU16();
      paraFormat.rightMargin = tag.readU16();
      paraFormat.indent = tag.readU16();
      paraFormat.leading = tag.readS16();
    }
    const char* name = tag.readString();
    variableNameText = name ? name : "";
    if (flags & kHasText) {
      const char* text = tag.readString();
      if (text) initialText = std::string(text);
    }
  }
  bindVariable();
  bounds_ = def ? def->bounds : SRECT{0, 0, 0, 0};
  defaultFormatFromTag(&charFormat, nullptr);
  savedCharFormat = charFormat;
  savedParaFormat = paraFormat;
  charFormats.clear();
  paraFormats.clear();
  internCharFormat(charFormat);
  internParaFormat(paraFormat);
  layoutDirty = true;
}

void RichEdit::clearNodeLink() {
  if (!variablePath.empty() && host) host->unbindField(variablePath, this);
  variablePath.clear();
  releaseRenderCache();
  node = nullptr;
}

void RichEdit::bindVariable() {
  const bool rebinding = !variablePath.empty();
  if (rebinding) {
    if (host) host->unbindField(variablePath, this);
    variablePath.clear();
  }
  coreplayer::ScriptPlayer* owner = movie();
  if (!host || variableNameText.empty() || !node || (owner && owner->actionScript3)) return;
  variablePath = host->resolveVariablePath(node, variableNameText);
  if (variablePath.empty()) return;
  host->bindField(variablePath, this);
  if (rebinding) {
    takeValue = true;
    refreshFromVariable();
  }
}

void RichEdit::setVariableName(const std::string& name) {
  variableNameText = name;
  bindVariable();
}

void RichEdit::refreshFromVariable() {
  if (refreshing || !node || !host) return;
  refreshing = true;
  auto show = [this](const std::string& text) {
    if (setText(text.c_str(), 1) && node) node->setDirty(coreplayer::SObject::kChanged);
  };
  bool fromVariable = false;
  if (!variablePath.empty()) {
    std::optional<std::string> value = host->variableText(node, variableNameText);
    if (takeValue) {
      takeValue = false;
      if (value) {
        show(*value);
        fromVariable = true;
      }
    } else {
      fromVariable = true;  // the value is not taken, and the initial text is not used either
    }
  }
  if (!fromVariable && initialText) {
    std::string text = *initialText;
    show(text);
    if (!variablePath.empty())
      host->setVariableText(node, variableNameText, text);
    else if ((node->name() & QZgc::kAtomTagMask) == QZgc::kAtomString)
      initialText.reset();  // a named instance uses it once
  }
  restoreFocus();
  refreshing = false;
}

void RichEdit::restoreFocus() {
  const coreplayer::TextFocusSnapshot* focus = host->textFocusSnapshot(node);
  if (!focus || !focus->matches(node->depth, variableName())) return;
  selectionStart = std::clamp<int64_t>(focus->selectionStart, 0, length);
  selectionEnd = std::clamp<int64_t>(focus->selectionEnd, 0, length);
  dragSelecting = (focus->state & kDragSelectingState) != 0;
  scrollH = focus->horizontalScroll;
  scrollV = std::clamp(focus->verticalScroll, 0, maxScrollV());
  host->focusTextNode(node);
}

void RichEdit::setAutoSize(int32_t kind) {
  autoSize = std::clamp(kind, 0, 3);
  boundsValid = false;
  invalidateMetrics();
}

bool RichEdit::setExtent(bool horizontal, int32_t twips) {
  SRECT b = bounds_;
  if (b.isEmpty()) return false;
  if (horizontal)
    b.xmax = b.xmin + twips;
  else
    b.ymax = b.ymin + twips;
  if (b == bounds_) return false;
  bounds_ = b;
  boundsValid = false;
  layoutDirty = true;
  return true;
}

SRECT RichEdit::getBounds() {
  if (autoSize == kAutoNone || boundsValid || bounds_.isEmpty()) return bounds_;
  if (layoutDirty) updateTextMatrix();
  int64_t w = 0;
  if (swfVersion >= 8)
    for (int32_t i = 0; i < lineCount(); i++) {
      LineStart s = lineRuns(i);
      w = std::max<int64_t>(w, std::max(0, s.startOffset + s.leftMargin) + s.rightMargin);
    }
  w += textWidth();
  int64_t h = textHeight();
  if (!isReadOnly()) {
    EDevice::Pass pass(device.get());
    device->selectFormat(&charFormat, swfVersion);
    w += charFormat.tabUnit / 2;
  }
  SRECT r{0, static_cast<int32_t>(std::min<int64_t>(w, 0x7FFFFFF - 1)), 0,
          static_cast<int32_t>(std::min<int64_t>(h, 0x7FFFFFF - 1))};
  if (!embedFonts()) {
    r = deviceToText.transformRect(r);
    if (r.isEmpty()) return bounds_;
  }
  r = {r.xmin - kGutter, r.xmax + kGutter, r.ymin - kGutter, r.ymax + kGutter};
  if (r.xmin > r.xmax || r.ymin > r.ymax) return bounds_;
  SRECT b = bounds_;
  if (!(flags & kWordWrap)) {
    int32_t width = r.width();
    if (charFormat.flags & ECharFormat::kItalic) width += (r.height() + 3) / 4;
    if (autoSize == kAutoRight) {
      b.xmin = b.xmax - width;
    } else if (autoSize == kAutoCenter) {
      int32_t centre = (b.xmin + b.xmax) / 2;
      b.xmin = centre - width / 2;
      b.xmax = centre + width / 2;
    } else {
      b.xmax = b.xmin + width;
    }
  }
  b.ymax = b.ymin + r.height();
  if (b != bounds_) {
    bounds_ = b;
    layoutDirty = true;
    if (node) node->setDirty(coreplayer::SObject::kChanged);
  }
  scrollV = scrollH = 0;
  boundsValid = true;
  return bounds_;
}

}  // namespace textclassic
