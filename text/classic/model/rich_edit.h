// `RichEdit`, the object behind every classic text field: its text as lines of `EChar`, its interned
// character and paragraph formats, its settings, the text matrix and scroll state, and the operations of the
// store (index arithmetic, line storage, interning, text extraction), of measuring (line metrics, runs, x
// positions), of breaking (reflow and the wrapping routines) and of the display (text matrix, view
// rectangle, scrolling, queries). Each concern lives in its own source file of this folder; this header only
// declares the object. Measuring and drawing go through the field's `EDevice`.
//
// A `RichEdit` is collected and finalised: its lines, formats and strings are plain memory it frees itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/core/util/hash_table.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/text_render_settings.h"
#include "text/classic/model/char_format.h"
#include "text/classic/model/line.h"
#include "text/classic/model/para_format.h"
#include "vm/gc/gc_member.h"

namespace QZgc {
class GC;
}
namespace coreplayer {
class ScriptPlayer;
class SObject;
struct ScriptPlayerHandle;
}  // namespace coreplayer

namespace textclassic {
namespace advanced {
class GlyphRunNode;
class SMardleRenderer;
}  // namespace advanced

using coreplayer::MATRIX;
using coreplayer::SRECT;

class EDevice;
class StyleSheetImpl;
class TextCache;
class TextHost;

// The (line, offset) of a text index.
struct TextPosition {
  int32_t line = 0;
  int32_t offset = 0;
  bool operator==(const TextPosition&) const = default;
};

// A key pressed on a focused field: the character (its low 16 bits) or, for a special key, its number, with
// the modifier mask.
struct EditKey {
  static constexpr uint32_t kControl = 1, kOption = 2, kShift = 4, kCommand = 8;
  int32_t code = 0;
  bool special = false;
  uint32_t modifiers = 0;
};

// A line's metrics, in layout units.
struct LineMetrics {
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t leading = 0;
  int32_t height = 0;
};

// Where a line's content starts (layout units) and its runs.
struct LineStart {
  const EParaFormat* paraFormat = nullptr;
  int32_t startOffset = 0;
  int32_t leftMargin = 0;
  int32_t rightMargin = 0;
  const std::vector<LineRun>* runs = nullptr;
};

// Line metrics in pixels, as the script's getLineMetrics reports them.
struct PixelLineMetrics {
  double x = 0, width = 0, height = 0, ascent = 0, descent = 0, leading = 0;
};

struct PixelRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The code units a restrict pattern allows, built per insertion: a 65,536-bit set, none without a pattern.
struct RestrictSet {
  void build(const std::u16string& pattern, bool active, int32_t version);
  bool allows(uint16_t c) const;
  bool restrictActive = false;
  std::vector<uint8_t> bits;
  int32_t swfVersion = 0;
};

class RichEdit : public coreplayer::NodeTextField, public coreplayer::BoundTextField {
 public:
  // The edit-text flag word.
  static constexpr uint32_t kHasFont = 0x1;
  static constexpr uint32_t kReadOnly = 0x8;
  static constexpr uint32_t kPassword = 0x10;
  static constexpr uint32_t kMultiline = 0x20;
  static constexpr uint32_t kWordWrap = 0x40;
  static constexpr uint32_t kEmbedFonts = 0x100;
  static constexpr uint32_t kHtml = 0x200;
  static constexpr uint32_t kBorder = 0x800;
  static constexpr uint32_t kNotSelectable = 0x1000;
  static constexpr uint32_t kTextHidden = 0x20000;
  static constexpr uint32_t kScriptScrollH = 0x80000;
  static constexpr uint32_t kBackground = 0x200000;
  // Tag-only bits of the flag word.
  static constexpr uint32_t kHasMaxLength = 0x2;
  static constexpr uint32_t kHasTextColor = 0x4;
  static constexpr uint32_t kHasText = 0x80;
  static constexpr uint32_t kHasLayout = 0x2000;
  static constexpr uint32_t kAutoSizeTag = 0x4000;
  static constexpr uint32_t kHasFontClass = 0x8000;
  enum AutoSize : int32_t { kAutoNone = 0, kAutoLeft = 1, kAutoCenter = 2, kAutoRight = 3 };

  // A field of the given governing SWF version and flag word over `host` (kept; it outlives the field) in
  // `movie` (the movie whose fonts it uses; may be null). Its device is the platform's unless one is given.
  static RichEdit* create(QZgc::GC* gc, TextHost* host, coreplayer::ScriptPlayer* movie, int32_t swfVersion,
                          uint32_t flags, std::unique_ptr<EDevice> device = nullptr);
  ~RichEdit() override;

  // ---- NodeTextField
  // The bounds, fitted to the text first when autoSize is on.
  SRECT bounds() const override { return const_cast<RichEdit*>(this)->getBounds(); }
  bool setExtent(bool horizontal, int32_t twips) override;
  // The drawn edge lists go; the next draw builds them again.
  void dropRenderState() override;
  void clearNodeLink() override;
  bool hasVariableName() const override { return !variableNameText.empty(); }
  const char* variableName() const override {
    return variableNameText.empty() ? nullptr : variableNameText.c_str();
  }
  // ---- BoundTextField
  coreplayer::BoundTextField* nextBound() const override { return nextBound_; }
  void setNextBound(coreplayer::BoundTextField* f) override { nextBound_ = f; }
  void variableChanged() override {
    takeValue = true;
    refreshFromVariable();
  }
  uint32_t textFlags() const override { return flags; }
  bool isReadOnlyField() const override { return isReadOnly(); }
  bool isEditableField() const override { return isEditable(); }
  bool isInputField() const override { return !isReadOnly(); }
  int32_t horizontalScroll() const override { return scrollH; }
  int32_t verticalScroll() const override { return scrollV; }
  void selection(int64_t* start, int64_t* end) const override {
    *start = selectionStart;
    *end = selectionEnd;
  }
  static constexpr uint8_t kDragSelectingState = 0x1;
  uint8_t stateByte() const override { return dragSelecting ? kDragSelectingState : 0; }

  // ---- store (rich_edit.cpp)
  int32_t getSwfVersion() const { return swfVersion; }
  bool isReadOnly() const { return (flags & kReadOnly) != 0; }
  bool isSelectable() const { return (flags & kNotSelectable) == 0; }
  bool embedFonts() const { return (flags & kEmbedFonts) != 0; }
  int32_t lineCount() const { return static_cast<int32_t>(lines.size()); }
  ELine* line(int32_t i) const { return lines[i].get(); }

  TextPosition locate(int64_t index) const;
  int64_t indexOf(int32_t line, int32_t offset) const;
  int32_t lineLength(int32_t line) const;
  bool charAt(int64_t index, EChar* out) const;
  int64_t lineOffset(int32_t line) const;
  int32_t lineIndexOfChar(int64_t index) const;
  int64_t firstCharInParagraph(int64_t index) const;
  int64_t paragraphEnd(int64_t index) const;
  int64_t paragraphLength(int64_t index) const;
  std::optional<std::u16string> lineText(int32_t line) const;

  bool insertLine(int32_t at);
  void removeLines(int32_t first, int32_t last);

  int32_t internCharFormat(const ECharFormat& format);
  // While it lives, internCharFormat finds a format through an index of the formats' hashes instead of
  // comparing it with every format before it (a long HTML text has a format for every link). Nothing may
  // change a listed format in place meanwhile (setTextColor drops the index).
  class CharFormatIndexScope {
   public:
    explicit CharFormatIndexScope(RichEdit* field);
    ~CharFormatIndexScope();
    CharFormatIndexScope(const CharFormatIndexScope&) = delete;
    CharFormatIndexScope& operator=(const CharFormatIndexScope&) = delete;

   private:
    RichEdit* field_;
  };
  int32_t internParaFormat(const EParaFormat& format);
  const ECharFormat& charFormatAt(uint16_t index) const { return charFormats[index]; }
  const EParaFormat& paraFormatAt(uint16_t index) const { return paraFormats[index]; }
  int32_t charFormatCount() const { return static_cast<int32_t>(charFormats.size()); }
  int32_t paraFormatCount() const { return static_cast<int32_t>(paraFormats.size()); }

  // [first, end) as 8-bit text: UTF-8 from SWF 6, the legacy double-byte code page below; CR dropped, LF
  // becomes the separator ("\r" when null).
  std::string getTextRange(int64_t first, int64_t end, const char* separator = nullptr) const;
  std::string currentText() const { return getTextRange(0, length, "\r"); }
  // 8-bit text (UTF-8 or the legacy code page by version) replaces the selection.
  void insertBytes(const char* text, int32_t n, bool fromUser);
  // Code units replace the selection in the current formats (overwrite replaces instead of inserting); the
  // affected lines are re-broken and the caret goes behind the new text.
  void replaceSelection(const std::u16string& units, bool overwrite = false);
  // The longest start of `units` whose replaceSelection grows the text, once the selection is gone, by at
  // most `room` units; never half a surrogate pair. Overwriting replaces one code point for one up to the
  // end of the caret's line, and only while the text is one paragraph of at most one soft line's units.
  size_t fittingInsertion(const std::u16string& units, bool overwrite, int64_t room) const;
  // ---- keys, edit commands, caret moves, deletion and the clipboard (edit_commands.cpp)
  // A special key runs the command its code and exact modifier mask name; another key types its character
  // (not with the command modifier). True when the field took the key.
  bool handleKey(const EditKey& key);
  // ---- NodeTextField: the key of the focus
  bool pressKey(int32_t code, bool special, uint32_t modifiers, bool* changed) override;
  // A password field offers no edit menu.
  bool isRichTextEditor() const { return !(flags & kPassword); }
  // The command named: false when unknown, disabled, or when it leaves the key unhandled.
  bool executeCommand(const char* name);
  // The command a special key with the mask names; null when none.
  static const char* commandForKey(int32_t code, uint32_t modifiers);
  // A field with a style sheet is read-only for every edit.
  bool isEditable() const;
  bool canCut() const;
  bool canCopy() const;
  bool canPaste() const;
  bool canClear() const;
  void cut();
  void copy();
  void paste();
  void selectAll();
  void moveLeft(bool word, bool extend);
  void moveRight(bool word, bool extend);
  void moveUp(bool extend);
  void moveDown(bool extend);
  void moveToLineStart(bool extend);
  void moveToLineEnd(bool extend);
  void pageUp(bool extend);
  void pageDown(bool extend);
  void moveToParagraphStart();
  void extendToParagraphStart();
  void moveToParagraphEnd();
  void extendToParagraphEnd();
  void extendToDocumentEnd();
  void forwardDelete();
  void backwardDelete();
  void deleteWordForward();
  void deleteWordBackward();
  // Removes [start, end) and places the caret at its start.
  void deleteRange(int64_t start, int64_t end);
  // A non-empty selection goes; the caret stays at its start (taking that position's formats when asked).
  void deleteSelection(bool takeFormats);
  int64_t previousWordStart(int64_t index) const;
  int64_t nextWordEnd(int64_t index) const;
  int64_t wordStartAt(int64_t index) const;
  int64_t wordEndAt(int64_t index) const;
  // The offset of the line whose x is nearest to `x` (the nearer side of the character it falls in).
  int32_t offsetNearestX(int32_t line, int32_t x);

  // ---- the pointer, selection and links (mouse_selection.cpp)
  enum MouseKind : int32_t {
    kMousePress = 0,
    kMouseMove = 1,
    kMouseRelease = 2,
    kMouseCancel = 3,
    kMouseRecord = 4
  };
  // A pointer event at a device point (the view's pixels) with the click count of a press; true when the
  // field used it.
  bool handleMouse(int32_t x, int32_t y, int32_t kind, int32_t clickCount);
  // A device point in layout units: through the text matrix for embedded fonts (text in twips), as it is
  // for device fonts (laid out in device pixels).
  coreplayer::SPOINT layoutPointOf(coreplayer::SPOINT device);
  // ---- NodeTextField: the pointer
  bool trackPointer(coreplayer::SPOINT device, int32_t kind, int32_t clickCount) override {
    return handleMouse(device.x, device.y, kind, clickCount);
  }
  bool linkUnder(coreplayer::SPOINT device) override { return linkAtDevicePoint(device).has_value(); }
  // The url of the link at a device point; none off a link.
  std::optional<std::string> linkAtDevicePoint(coreplayer::SPOINT device) {
    const coreplayer::SPOINT p = layoutPointOf(device);
    return linkAtPoint(p.x, p.y, nullptr);
  }
  // Mode 0 selects [start, end) as it is, 1 widens it to whole words, 2 to whole paragraphs.
  void selectByMode(int32_t mode, int64_t start, int64_t end);
  // The url of the link at a point of layout units (its target into `target` when given); none outside the
  // view, for plain text or off a link.
  std::optional<std::string> linkAtPoint(int32_t x, int32_t y, std::string* target);
  // An "event:" url becomes the script's "link" event; any other goes to the host's navigation.
  void openLink(const std::string& url, const std::string& target);
  // While the button is held outside the view during a drag selection: one scroll step per 100 ms of the
  // player's clock; true when it scrolled.
  bool autoScrollWhileDragging() override;
  struct MouseState {
    int32_t x = 0, y = 0;              // layout units
    int32_t callerX = 0, callerY = 0;  // as given
    int32_t pressX = 0, pressY = 0, pressCallerX = 0, pressCallerY = 0;
    int32_t dragX = 0, dragY = 0;
    bool pressed = false;
    bool tracking = false;
    bool pressInSelection = false;
  };
  MouseState mouse;
  int64_t anchorIndex = 0;
  int32_t selectMode = 0;  // 0 characters, 1 words, 2 paragraphs
  bool needsRedraw = false;
  int64_t lastAutoScrollTime = -1000;

  // ---- focus, input-method composition and change notices (focus_composition.cpp)
  // ---- NodeTextField: the text focus came or went. Losing it saves a script field's selection and,
  // unless alwaysShowSelection, collapses the selection to 0..0; either way the interaction mode is reset.
  void setFocus(bool gained) override;
  void focusLost();
  // A change of mode on a field with a script object is its "textInteractionModeChange"; the selection
  // mode drag-selects.
  void setTextInteractionMode(int32_t mode);
  // The marked text of an input method: [begin, end), open while begin < end.
  struct CompositionRange {
    int64_t begin = 0;
    int64_t end = 0;
  };
  CompositionRange compositionRange() const { return composition; }
  void selectComposition();
  // The marked text becomes `text` (not as typed input), with [caretBegin, caretEnd) of it selected. Nothing
  // for a field that takes no edits.
  void updateComposition(const std::u16string& text, int32_t caretBegin, int32_t caretEnd);
  // The input method confirms `text`: for a script field it is first a cancelable "textInput" (cancelled,
  // the marked text goes and nothing is typed), then one "change"; a legacy edit-text field queues its
  // "onChanged". Nothing while no composition is open.
  void confirmComposition(const std::u16string& text);
  // The marked text is replaced by `text` as typed input, the bound variable takes the text and the
  // composition closes.
  void commitComposition(const std::u16string& text);
  // The field of a legacy movie's edit-text character (its events are legacy handler events).
  bool isLegacyEditText() const;
  // ---- NodeTextField: one "scroll" (legacy: one "onScroller") per distinct scroll state; for a script
  // field a plain position change is checked only when someone listens or images must follow.
  void dispatchScrollEventIfChanged(uint32_t changeKind) override {
    dispatchScrollEventIfChanged(changeKind, nullptr);
  }
  void dispatchScrollEventIfChanged(uint32_t changeKind, bool* reported);
  struct ScrollState {
    int32_t scrollV = 0, maxScrollV = 0, scrollH = 0, maxScrollH = 0;
    bool operator==(const ScrollState&) const = default;
  };
  std::optional<ScrollState> reportedScroll;  // none until the first report
  bool legacyScrollTold = false;
  CompositionRange composition;
  bool composing = false;  // the field itself is changing the composition

  // ---- the styles of the link under the pointer (link_hover.cpp)
  // ---- NodeTextField: over a link, its characters take the sheet's "a:hover" style ("a:active" while the
  // button is held); off it, they take their own formats again.
  void updateLinkHover(const coreplayer::SPOINT* device, bool buttonDown) override;
  // The (character, paragraph) format indexes of [begin, end), and their return from `begin` on.
  struct FormatPair {
    uint16_t charFormat = 0;
    uint16_t paraFormat = 0;
  };
  std::vector<FormatPair> saveFormats(int64_t begin, int64_t end) const;
  void restoreFormats(int64_t begin, const std::vector<FormatPair>& saved);
  // The styled link: state 0 none, 1 hover, 2 active; its range [start, end) and its own formats.
  struct AnchorStyle {
    int32_t state = 0;
    int64_t start = -1, end = -1;
    std::vector<FormatPair> saved;
  };
  AnchorStyle anchorStyle;

  // ---- typed input (restrict.cpp)
  // Units replace the selection after the filters of typed input (restrict, the embedded font's glyphs)
  // and, for the user's input, maxChars and the overwrite mode; false when nothing was stored.
  bool insertUnits(const std::u16string& units, bool fromUser);
  std::u16string filterInput(const std::u16string& units, bool fromUser);
  void setRestrict(const char* text);
  bool passesRestrict(const uint16_t* units, int32_t n, bool check) const;
  // A typed unit: refused by read-only fields and by a cancelled "textInput"; true when it was stored.
  bool typeChar(uint16_t unit);
  std::u16string restrictText;
  bool hasRestrict = false;

  // The whole text is replaced, read as HTML when `asHtml` is 1 and the field is an HTML one
  // (html_reader.cpp); the character-format table is cut back to its first entry. False when nothing changed
  // (the same text again without a new layout) or a nested HTML read was refused.
  bool setText(const char* text, int32_t asHtml = 0);
  // Reads the field's HTML subset into the (empty) field.
  void readHtml(const char* text);
  // [begin, end) as the HTML subset the reader takes back (html_writer.cpp); empty for an empty range.
  std::string exportHtml(int64_t begin, int64_t end) const;
  void closeRunTags(std::string& out, const ECharFormat& format) const;
  void setSelection(int64_t start, int64_t end, bool quiet = true, bool remember = false,
                    bool takeFormats = false, bool force = false);
  void invalidateMetrics();

  // Twips to layout units (Part of the model: through textToDevice unless embedFonts).
  int32_t toLayoutUnits(int32_t value, bool vertical) const;

  // ---- metrics and runs (line_metrics.cpp)
  LineMetrics lineMetrics(int32_t line);
  LineStart lineRuns(int32_t line);
  double charX(int32_t line, int32_t offset, double* outLineEnd = nullptr, bool ignoreAlign = false);
  double measureLine(int32_t line, int32_t from, int32_t to, double* outLineEnd, bool relative,
                     bool ignoreAlign, int32_t startX);
  int32_t offsetAtX(int32_t line, double x, bool ignoreAlign = false);
  int32_t uniformLineHeight();
  // The x where a line's content starts (viewRect, start offset and left margin).
  int32_t lineStartX(const LineStart& start) const;

  // ---- breaking (line_wrap.cpp)
  bool canBreakAfter(int64_t index) const;
  bool isWordBoundary(int64_t index) const;
  int32_t fontLanguageCode() const { return languageCode; }
  // Breaks the lines from `firstLine` (all of them with images), then makes the display objects of the images
  // the layout reached.
  void reflow(int32_t firstLine, int32_t keepAtEnd);
  void reflowLines(int32_t firstLine, int32_t keepAtEnd);
  int32_t wrapLine(int32_t line, int32_t charWidthHint);
  void wrapLineV7(int32_t line, int32_t charWidthHint);
  int32_t rewrapLegacy(int32_t line);

  // ---- matrix, scrolling and queries (text_matrix.cpp, text_queries.cpp)
  // The node-to-device transform is `deviceMatrix` (the caller's walk of the node's ancestors).
  bool updateTextMatrix(const MATRIX& deviceMatrix);
  // The same with the transform of the field's node as it stands now (nodeTextMatrix).
  bool updateTextMatrix() { return updateTextMatrix(nodeTextMatrix()); }
  // The node's transform to the device (its twips matrix chain for embedded fonts, its stage-to-device
  // chain for device fonts) while the node is in a display list; otherwise the present textToDevice.
  MATRIX nodeTextMatrix() const;
  bool setViewRect(const SRECT& rect);
  void setBounds(const SRECT& b) { bounds_ = b; }
  void setScrollV(int32_t line);
  void scrollVBy(int32_t delta) { setScrollV(scrollV + delta); }
  int32_t maxScrollV();
  int32_t visibleLineCount();
  int32_t heightAboveScroll();
  void setScrollH(int32_t x);
  int32_t maxScrollH();
  void scrollToCaret();
  int32_t textWidth();
  int32_t textHeight();
  double toPixels(int32_t value) const;
  std::optional<PixelLineMetrics> getLineMetrics(int32_t line);
  std::optional<PixelRect> getCharBoundaries(int64_t index, bool atLineEnd);
  int64_t charIndexAtPoint(double x, double y);
  int64_t charIndexNearestPoint(double x, double y);
  int32_t lineIndexAtPoint(double x, double y);
  TextPosition hitLine(int32_t x, int32_t y, bool nearestHalf, bool strict);
  int64_t indexAtPoint(int32_t x, int32_t y) {
    TextPosition p = hitLine(x, y, true, false);
    return indexOf(p.line, p.offset);
  }

  // ---- construction, binding and bounds (field_construction.cpp, tag_format.cpp)
  // Settings from the node's edit-text tag (bounded: what lies past its end reads as 0), the first format
  // from the tag and its font, and the binding of its variable name.
  void initFromNode(coreplayer::SObject* node);
  // The look of the node's edit-text tag: url and target cleared, size, colour, face and style from the tag
  // and its font, and (SWF 8 and later, when asked for) the paragraph layout.
  void defaultFormatFromTag(ECharFormat* outChar, EParaFormat* outPara);
  // Registers the field under its resolved variable path (legacy movies only); a re-binding takes the
  // variable's value.
  void bindVariable();
  void setVariableName(const std::string& name);
  // The bound variable's value (when marked to take it) or the initial text becomes the text; then the
  // focus restore of a re-created field.
  void refreshFromVariable();
  // A field that a timeline's seek re-created at the depth of the focused field, under its variable name,
  // takes over that field's selection, drag state and scroll positions, and the focus.
  void restoreFocus();
  SRECT getBounds();
  void setAutoSize(int32_t kind);

  // ---- what script code reads and changes (script_edit.cpp)
  // [first, end) as code units: a paragraph end (LF) becomes `separator` (kept when it is 0), a hard line
  // break (CR) is dropped.
  std::u16string getTextRange16(int64_t first, int64_t end, char16_t separator) const;
  // The maximal runs of [first, end) whose characters share one character and one paragraph format.
  struct FormatRun {
    int64_t begin = 0;
    int64_t end = 0;
  };
  std::vector<FormatRun> getFormatRuns(int64_t first, int64_t end) const;
  // A script's text replaces the selection in the current formats (no typing filters).
  void insertScriptString(const std::u16string& units) { replaceSelection(units); }
  // The text goes into the bound variable, when the field has one.
  void updateBoundVariable();
  // The live selection becomes the saved one; the saved one (everything when none) becomes live again.
  void saveSelection();
  void restoreSavedSelection();
  // The colour goes into the current character format and every interned one.
  void setTextColor(uint32_t argb);
  // The attached style sheet (the script object, counted; null when none). Its style lookups come with
  // the style-sheet natives.
  QZgc::RCObject* styleSheetHolder() const { return styleSheet_.get(); }
  // The attached sheet's style lookup (null without a sheet, or for a holder that looks nothing up).
  StyleSheetImpl* styleSheet() const;
  // A sheet attached reads the text again in its styles (the kept source, else the text as HTML); detaching
  // one leaves the formatted text as it is.
  void setStyleSheet(QZgc::RCObject* holder);
  // With a sheet attached, the text last given to setText as HTML (kept so that a changed sheet can read
  // it again); none while no sheet is attached.
  std::optional<std::string> styleSheetSource;
  // A changed sheet applies again: the kept source (else the text as HTML) is read again. Nothing without
  // a sheet.
  void reapplyStyleSheet();
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  bool alwaysShowSelection = false;
  int32_t textInteractionMode = 0;  // 0 normal, 1 selection
  // The glyph rendering settings (grid fitting 0 none, 1 pixel, 2 subpixel, 7 unset; anti-aliasing 0 normal,
  // 1 advanced, 3 by version; thickness -200..200; sharpness -400..400): the node's, from its character's
  // text-settings record (the field's own without a node). Storing them chooses the renderer again.
  static constexpr int32_t kGridFitUnset = 7;
  coreplayer::TextRenderSettings renderSettings() const;
  void setRenderSettings(const coreplayer::TextRenderSettings& settings);

  // ---- drawing (device/field_draw.cpp)
  // Draws the field through its device under the node-to-device matrix `deviceMatrix`: the background and
  // border, then the visible lines from scrollV as runs with their underlines and bullets. `target` is the
  // device-mode context, `clip` a device-mode clip and `overrideRect` the box to draw instead of the bounds
  // (each null when none).
  void draw(const MATRIX& deviceMatrix, void* target, const SRECT* clip, const SRECT* overrideRect);
  bool drawOutlines(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                    coreplayer::ShapeColor* clip, coreplayer::BlendStack* blend) override;
  // With the advanced renderer in use: the node's glyph-run node made ready for a draw under
  // `deviceMatrix` (its records gone, set up over the text's device bounds); null otherwise.
  advanced::GlyphRunNode* prepareGlyphRun(const MATRIX& deviceMatrix, int32_t rasterFactor);
  bool drawDeviceText(void* target, const coreplayer::RenderState& state) override;
  bool usesDeviceFonts() const override { return !embedFonts() && device; }
  // The software walk's draw of a device-font field: into its cache canvas (kept while the area's size
  // stays), which the walk's raster composites where the field lies in the display list. The area is the
  // box (one more pixel right and below) with a border or background, else the view rectangle, cut to the
  // raster's canvas. Placed through the node's chain to the device, or through the walk's matrix when
  // `byWalk` (a draw into a bitmap). False when nothing was drawn: a matrix that cannot be inverted, an
  // empty area, or a canvas that cannot be made (the field stays undrawn for that frame).
  bool drawToCache(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                   coreplayer::ShapeColor* clip, coreplayer::BlendStack* blend, bool byWalk) override;
  bool drawWithGpu(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                   coreplayer::GpuCompositing* gpu, coreplayer::NodeGpuRenderer* clips, bool byWalk) override;
  // The cache canvas goes (the next cached draw makes a new one).
  void releaseCacheCanvas();
  // The cache canvas and its composite go, and the device's edge lists are emptied: the node's teardown
  // and the field's end.
  void releaseRenderCache();
  // The cache canvas of the last cached draw (null: none).
  coreplayer::Canvas* cacheCanvas() const;

  // ---- state (the fields the Parts name)
  bool textNeverSet = true;
  uint32_t flags = 0;
  SRECT viewRect;
  bool layoutDirty = false;
  int32_t scrollV = 0;
  int32_t scrollH = 0;
  bool wrapAtLayout = false;
  bool matrixInvertible = true;
  int32_t cachedTextWidth = -1;
  int32_t cachedMaxLineHeight = -1;
  bool caretXValid = false;
  int32_t caretX = 0;
  std::vector<std::unique_ptr<ELine>> lines;
  EParaFormat paraFormat;
  EParaFormat savedParaFormat;
  bool formatsFromSelection = false;
  std::vector<ECharFormat> charFormats;
  // CharFormatIndexScope's index: hash to position, for the first charFormatsIndexed_ formats.
  std::unordered_multimap<uint64_t, uint16_t> charFormatIndex_;
  size_t charFormatsIndexed_ = 0;
  bool charFormatIndexOn_ = false;
  std::vector<EParaFormat> paraFormats;
  std::unique_ptr<EDevice> device;
  int64_t length = 0;
  coreplayer::ColorTransform colorTransform;
  uint32_t borderColor = 0xFF000000;
  uint32_t backgroundColor = 0xFFFFFFFF;
  int32_t autoSize = 0;
  int64_t selectionStart = 0;
  int64_t selectionEnd = 0;
  int64_t savedSelectionStart = -1;  // -1: none saved
  int64_t savedSelectionEnd = -1;
  int32_t maxChars = 0;
  // A native text input over the field edits it (the platform's soft-keyboard editing).
  bool nativeEditing = false;
  ECharFormat charFormat;
  ECharFormat savedCharFormat;
  bool dragSelecting = false;
  int32_t swfVersion = 0;
  bool fromTag = false;      // made from a movie's edit-text tag (the SWF 9 point and boundary offsets)
  int32_t languageCode = 1;  // the font language code of the field's font definition (0 or not)
  // Whether the advanced anti-aliasing renderer draws the field (chooseRenderer), and its renderer state,
  // made on first use.
  bool useMardle = false;
  std::unique_ptr<advanced::SMardleRenderer> mardleRenderer;
  // Decides useMardle from the node's render settings, the version and the tallest line shown.
  void chooseRenderer();
  int32_t renderNodeCounter_ = 0;     // numbers the node's render nodes
  std::unique_ptr<TextCache> cache_;  // made by the first cached draw
  // A device-font field drawn into its cache canvas (the first half of drawToCache, shared with the GPU
  // draw): the canvas and, in `drawn`, the area of the target it shows, in pixels; null when nothing was
  // drawn. `laid`, when given, receives the matrix the field was drawn through and the area in the field's
  // own pixels (where the canvas's pixel (0, 0) lies).
  struct CacheLayout {
    coreplayer::MATRIX matrix;
    SRECT own;
  };
  coreplayer::Canvas* drawIntoCache(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                                    bool byWalk, SRECT* drawn, CacheLayout* laid = nullptr);
  // A device-font field on a GPU context: its canvas without the text (shown when anything was drawn
  // into it), then its runs through the context's run textures over it.
  bool drawDeviceFieldWithGpu(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                              coreplayer::GpuCompositing* gpu, bool byWalk);
  coreplayer::TextRenderSettings ownRenderSettings_{0, kGridFitUnset, 0, 0, nullptr, -1};
  bool settingText = false;  // setText is storing the text: it is broken by the reflow, not the edit re-break
  bool readingHtml = false;
  bool condenseWhite = false;
  // An inline image of the HTML text: what the reader recorded (the index of its placeholder, its source
  // and attributes, the link in force), and its layout: the top (layout units, the summed line heights above
  // it), its placement beside the lines being laid out (0 not beside the current line, 1 stacked below
  // another image on its side, 2 beside the line), the paragraph margin at its side (pixels), and where its
  // display object goes (pixels in the field's node, the scale of a loaded medium).
  struct ImageTag {
    int64_t index = 0;
    std::string source;
    bool isMediaFile = false;
    int32_t width = 0, height = 0;  // pixels; 0: not given
    std::string alt, id;
    int32_t align = 0;  // 1 right
    int32_t vspace = 8, hspace = 8;
    bool checkPolicyFile = false;
    std::string url, target;
    bool firstInText = false;
    bool loaded = false;
    int32_t y = 0;
    int32_t placement = 0;
    int32_t leftX = 0, rightX = 0;
    double placedX = 0, placedY = 0;
    double scaleX = 100, scaleY = 100;
    // Its display object (a child of the field's node) and the mask that holds it inside the field; both
    // stored through the field's barrier (setImageNode) and traced by the field. `wanted` once its line
    // was laid out, `attempted` once its display object was asked for (a failure is not asked again).
    coreplayer::SObject* content = nullptr;
    coreplayer::SObject* clip = nullptr;
    int32_t depth = 0;  // where a legacy image's object was placed
    bool wanted = false;
    bool attempted = false;
  };
  std::vector<ImageTag> images;
  // ---- inline images (inline_images.cpp)
  // The extra margins (twips) the images beside a line give it, by line number.
  struct ImageMargin {
    int32_t left = 0, right = 0;
  };
  std::vector<ImageMargin> imageMargins;
  ImageMargin imageMarginOf(int32_t line) const {
    return line >= 0 && line < static_cast<int32_t>(imageMargins.size()) ? imageMargins[line] : ImageMargin{};
  }
  // A line's left and right margins in layout units: its paragraph's and those of the images beside it.
  int32_t lineLeftMargin(int32_t line, const EParaFormat& pf) const;
  int32_t lineRightMargin(int32_t line, const EParaFormat& pf) const;
  // The laying out of all lines starts: no image is beside any line. An image before any text lies beside
  // line 0 at once.
  void startImageLayout();
  // Line `line` is laid out: the images whose placeholder it reaches are placed below the lines above it, and
  // line + 1 takes the margin of every image that still lies beside it.
  void applyImageMargins(int32_t line);
  // After the lines: the images placed below the last line are positioned.
  void layoutImages();
  // Where an image's display object goes: x beside its edge, y below the lines above it less the height
  // above the scroll position (`above`, computed when negative).
  void placeImageX(ImageTag& image);
  void placeImageY(ImageTag& image, int32_t above = -1);
  // The image under a point of layout units (its box with its spaces); null when none.
  const ImageTag* imageAtPoint(int32_t x, int32_t y) const;
  // The images whose placeholders lie in [begin, end) go; those after it move back by end - begin.
  void removeImages(int64_t begin, int64_t end);
  // A loaded medium of the image `id` reports its natural size: an image given its size is scaled to it;
  // one without takes the natural size, and the field is laid out again and tells of the change. False
  // when no media image has that id.
  bool imageLoaded(const std::string& id, int32_t naturalWidth, int32_t naturalHeight);
  // The loading code's report of a medium's arrival in `loaded` (an image's display object, matched by
  // node or by its name).
  void inlineImageLoaded(coreplayer::SObject* loaded, int32_t naturalWidth, int32_t naturalHeight) override;
  // Every image goes with its display objects (the text is replaced).
  void clearImages();
  // The display objects of the images whose lines were laid out are made (after a reflow, never inside
  // one: making them runs script). A symbol image without a given size takes its object's, and the field
  // is laid out once more.
  void createDueImages();
  TextHost* host = nullptr;
  coreplayer::SObject* node = nullptr;  // the display node (null for a measuring field or once it went)
  std::string variableNameText;
  std::string variablePath;  // empty while not bound
  std::optional<std::string> initialText;
  bool takeValue = false;   // the next refresh takes the variable's value
  bool refreshing = false;  // refreshFromVariable is running
  bool boundsValid = false;
  std::unique_ptr<TextHost> ownedHost;  // the host of a field the player made
  // The movie whose fonts the field uses, through its counted handle: null once that movie is gone.
  coreplayer::ScriptPlayer* movie() const;
  MATRIX textToDevice;
  MATRIX deviceToText;

 private:
  RichEdit() = default;
  // Sets up the matrices and the default formats and inserts line 0.
  void init();
  // Moves the characters of `line` from `offset` on to a new line after it.
  void splitLine(int32_t line, int32_t offset);
  // ---- the display objects of inline images (inline_images.cpp)
  // Makes the display object of images[i]; true when a symbol image took its size from it.
  bool createImage(size_t i);
  // The mask of images[i]'s content: a white box of the field's size less 60 twips of height.
  void createImageClip(size_t i);
  void setImageNode(coreplayer::SObject** slot, coreplayer::SObject* node);
  // Whether an image's display object takes its position (a symbol, a loaded medium or one given its size).
  static bool isPositioned(const ImageTag& image);
  // The image's display objects leave the field's node (the list entries are already gone or going).
  void removeImageObjects(coreplayer::SObject* content, coreplayer::SObject* clip);
  // Changes whenever images leave the list, so that a loop that ran script knows its indexes are stale.
  uint32_t imagesGeneration_ = 0;
  bool creatingImages_ = false;
  // Draws the runs of a line whose top is at y (drawing its glyphs unless `skipGlyphs`).
  void drawLineRuns(int32_t line, int32_t y, const LineMetrics& m, bool skipGlyphs);
  // Moves what follows the line's first LF or CR (when it is not the last character) to a new line.
  void splitAtInnerBreak(int32_t line);
  // Appends the next line's characters to `line` and removes the next line.
  void mergeNext(int32_t line);
  // Splits after every LF or CR that is not the line's last, appends an empty line after a final break at
  // the end, and merges an unterminated line with the next; true when `line` must be wrapped again.
  bool finishLine(int32_t line);
  struct Limits {
    int32_t left = 0, right = 0;
  };
  Limits lineLimits(int32_t line);
  // The absolute x after characters [0, to) of the line, alignment ignored.
  double endXOf(int32_t line, int32_t to) { return measureLine(line, 0, to, nullptr, false, true, 0); }
  bool breakTest(int32_t line, int32_t at);
  int32_t tabWidth(const EParaFormat& pf, int32_t leftMargin, const ECharFormat& format,
                   int32_t cursor) const;  // the break rule of the version between at and at + 1

  // The index lies between the halves of a surrogate pair; the index moved off it leftward or rightward.
  bool splitsSurrogatePair(int64_t index) const;
  int64_t offPairLeft(int64_t index) const;
  int64_t offPairRight(int64_t index) const;
  int64_t wordEndFrom(int64_t index) const;
  void moveVertically(int32_t lines, bool extend);
  // The index at a point of layout units, moved off a surrogate pair: behind it, or away from the anchor.
  int64_t indexUnder(int32_t x, int32_t y, bool awayFromAnchor);
  bool mouseDown(int32_t clickCount);
  bool singlePress();
  bool doublePress();
  bool triplePress();
  bool mouseMove();
  bool mouseUp();
  void dragScroll();

  // The open composition (else the selection) becomes `text`, typed input when `fromUser`.
  void replaceComposition(const std::u16string& text, bool fromUser);
  bool reportingScroll_ = false;  // a scroll notice is being told
  int64_t imageSumHeight_ = 0;    // the summed heights and characters of the lines laid out so far
  int64_t imageSumChars_ = 0;
  SRECT bounds_;
  QZgc::RCMember<QZgc::RCObject> styleSheet_;
  coreplayer::ScriptPlayerHandle* movieHandle_ = nullptr;
  coreplayer::BoundTextField* nextBound_ = nullptr;
  friend class EDevice;
};

}  // namespace textclassic
