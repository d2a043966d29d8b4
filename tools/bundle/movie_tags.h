// The tags of a movie written in memory with `SwfWriter`: the header, rectangles in one colour (outlined or
// not), DefineFont4 fonts, edit texts, export names, placing and moving characters, legacy buttons, frames
// and the end; for test content also action tags, button condition actions and clip actions (the player
// queues their bytes and runs none). Sizes and positions are twips. The sample bundle, the end-to-end
// fixtures and the player's tests write their movies with these.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "player/movie/stream/synth_movie.h"

namespace tarro::movie_tags {

using coreplayer::SwfWriter;

// A MATRIX record that only translates (twips).
inline void translation(SwfWriter& w, int32_t tx, int32_t ty) {
  w.writeBits(0, 1);
  w.writeBits(0, 1);
  w.writeBits(16, 5);
  w.writeBits(uint32_t(tx), 16);
  w.writeBits(uint32_t(ty), 16);
  w.flushBits();
}

// A MATRIX record of scales (16.16) and a translation (twips, 24 bits each).
inline void scaledMatrix(SwfWriter& w, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
  w.writeBits(1, 1);
  w.writeBits(31, 5);
  w.writeBits(uint32_t(sx), 31);
  w.writeBits(uint32_t(sy), 31);
  w.writeBits(0, 1);
  w.writeBits(24, 5);
  w.writeBits(uint32_t(tx), 24);
  w.writeBits(uint32_t(ty), 24);
  w.flushBits();
}

// The four edges of a width x height rectangle from the pen at the origin, then the end record.
inline void rectangleEdges(SwfWriter& w, int32_t width, int32_t height) {
  w.writeStraightEdge(width, false);
  w.writeStraightEdge(height, true);
  w.writeStraightEdge(-width, false);
  w.writeStraightEdge(-height, true);
  w.writeBits(0, 6);
  w.flushBits();
}

// No line styles, then the shape records of a width x height rectangle from the origin in fill style 1.
inline void rectangleRecords(SwfWriter& w, int32_t width, int32_t height) {
  w.writeByte(0);
  w.writeBits(1, 4);
  w.writeBits(0, 4);
  w.writeBits(0, 1);
  w.writeBits(0x03, 5);
  w.writeBits(0, 5);
  w.writeBits(1, 1);
  rectangleEdges(w, width, height);
}

inline void squareRecords(SwfWriter& w, int32_t size) {
  rectangleRecords(w, size, size);
}

// DefineShape: a width x height rectangle from the origin in one opaque colour (0xRRGGBB).
inline void rectangle(SwfWriter& w, uint16_t id, int32_t width, int32_t height, uint32_t rgb) {
  w.beginTag(2, true);
  w.writeU16(id);
  w.writeRect(0, width, 0, height);
  w.writeByte(1);
  w.writeByte(0);
  w.writeByte(uint8_t(rgb >> 16));
  w.writeByte(uint8_t(rgb >> 8));
  w.writeByte(uint8_t(rgb));
  rectangleRecords(w, width, height);
  w.endTag();
}

// DefineShape: a width x height rectangle from the origin in one opaque colour, outlined by a line of
// `lineWidth` twips in another (0xRRGGBB each).
inline void outlinedRectangle(SwfWriter& w, uint16_t id, int32_t width, int32_t height, uint32_t rgb,
                              uint16_t lineWidth, uint32_t lineRgb) {
  w.beginTag(2, true);
  w.writeU16(id);
  const int32_t half = lineWidth / 2;
  w.writeRect(-half, width + half, -half, height + half);
  w.writeByte(1);
  w.writeByte(0);
  w.writeByte(uint8_t(rgb >> 16));
  w.writeByte(uint8_t(rgb >> 8));
  w.writeByte(uint8_t(rgb));
  w.writeByte(1);
  w.writeU16(lineWidth);
  w.writeByte(uint8_t(lineRgb >> 16));
  w.writeByte(uint8_t(lineRgb >> 8));
  w.writeByte(uint8_t(lineRgb));
  w.writeBits(1, 4);
  w.writeBits(1, 4);
  w.writeBits(0, 1);
  w.writeBits(0x0B, 5);  // line style, fill style 0, move to
  w.writeBits(0, 5);
  w.writeBits(1, 1);
  w.writeBits(1, 1);
  rectangleEdges(w, width, height);
  w.endTag();
}

inline void square(SwfWriter& w, uint16_t id, int32_t size, uint32_t rgb) {
  rectangle(w, id, size, size, rgb);
}

// SetBackgroundColor (0xRRGGBB).
inline void backgroundColour(SwfWriter& w, uint32_t rgb) {
  w.beginTag(9, false);
  w.writeByte(uint8_t(rgb >> 16));
  w.writeByte(uint8_t(rgb >> 8));
  w.writeByte(uint8_t(rgb));
  w.endTag();
}

// PlaceObject2 of a character at a depth, or (id 0) a move of what sits there (twips).
inline void place(SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty) {
  w.beginTag(26, true);
  w.writeByte(id ? 0x06 : 0x05);
  w.writeU16(depth);
  if (id) w.writeU16(id);
  translation(w, tx, ty);
  w.endTag();
}

// RemoveObject2 of the depth.
inline void remove(SwfWriter& w, uint16_t depth) {
  w.beginTag(28, false);
  w.writeU16(depth);
  w.endTag();
}

// Button state flags of a DefineButton2 record.
constexpr uint8_t kRecordUp = 0x1, kRecordOver = 0x2, kRecordDown = 0x4, kRecordHitTest = 0x8;

// The state records of a DefineButton2, each at its own layer and placed at the button's origin, with the
// end flag.
inline void buttonStateRecords(SwfWriter& w, std::initializer_list<std::pair<uint8_t, uint16_t>> records) {
  uint16_t layer = 1;
  for (auto [flags, character] : records) {
    w.writeByte(flags);
    w.writeU16(character);
    w.writeU16(layer++);
    translation(w, 0, 0);
    w.writeByte(0x00);  // a colour transform that changes nothing
  }
  w.writeByte(0);
}

// DefineButton2 without actions: one record per (state flags, character).
inline void legacyButton(SwfWriter& w, uint16_t id,
                         std::initializer_list<std::pair<uint8_t, uint16_t>> records) {
  w.beginTag(34, true);
  w.writeU16(id);
  w.writeByte(0);  // no menu tracking
  w.writeU16(0);   // no condition actions
  buttonStateRecords(w, records);
  w.endTag();
}

// DefineButton2 with condition actions: the state records as legacyButton writes them, then one condition
// record per (condition flags, action bytes), each ending its actions with the end action.
inline void legacyButtonWithActions(
    SwfWriter& w, uint16_t id, std::initializer_list<std::pair<uint8_t, uint16_t>> records,
    std::initializer_list<std::pair<uint16_t, std::vector<uint8_t>>> conditions) {
  SwfWriter states;
  buttonStateRecords(states, records);
  w.beginTag(34, true);
  w.writeU16(id);
  w.writeByte(0);
  w.writeU16(uint16_t(2 + states.length()));  // from this field to the first condition record
  w.writeBytes(states.bytes().data(), states.length());
  size_t left = conditions.size();
  for (const auto& [flags, bytes] : conditions) {
    // Each record but the last gives its size (4 + the actions and their end action).
    w.writeU16(--left ? uint16_t(4 + bytes.size() + 1) : 0);
    w.writeU16(flags);
    w.writeBytes(bytes.data(), int64_t(bytes.size()));
    w.writeByte(0);
  }
  w.endTag();
}
// Button condition flags of a legacy button record.
constexpr uint16_t kConditionPress = 0x0004, kConditionRelease = 0x0008;

// DoAction of the frame being written: the action bytes as given, then the end action. For test content:
// the player queues them and runs none.
inline void doAction(SwfWriter& w, const std::vector<uint8_t>& actions) {
  w.beginTag(12, true);
  w.writeBytes(actions.data(), int64_t(actions.size()));
  w.writeByte(0);
  w.endTag();
}

// DoInitAction for a sprite, as doAction.
inline void doInitAction(SwfWriter& w, uint16_t spriteId, const std::vector<uint8_t>& actions) {
  w.beginTag(59, true);
  w.writeU16(spriteId);
  w.writeBytes(actions.data(), int64_t(actions.size()));
  w.writeByte(0);
  w.endTag();
}

// PlaceObject2 of a character at a depth with clip actions of content version 6 and later: one record per
// (event flags, action bytes), each ending its actions with the end action.
inline void placeWithClipActions(SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty,
                                 std::initializer_list<std::pair<uint32_t, std::vector<uint8_t>>> events) {
  w.beginTag(26, true);
  w.writeByte(0x86);  // clip actions, matrix, character
  w.writeU16(depth);
  w.writeU16(id);
  translation(w, tx, ty);
  w.writeU16(0);
  uint32_t all = 0;
  for (const auto& event : events) all |= event.first;
  w.writeU32(all);
  for (const auto& [flags, bytes] : events) {
    w.writeU32(flags);
    w.writeU32(uint32_t(bytes.size() + 1));
    w.writeBytes(bytes.data(), int64_t(bytes.size()));
    w.writeByte(0);
  }
  w.writeU32(0);
  w.endTag();
}
// Clip event flags of PlaceObject2's clip actions.
constexpr uint32_t kClipEventLoad = 0x01, kClipEventEnterFrame = 0x02;

// A NUL-terminated string inside the open tag.
inline void string(SwfWriter& w, const char* text) {
  w.writeBytes(reinterpret_cast<const uint8_t*>(text), int64_t(std::strlen(text)) + 1);
}

// DefineFont4 (91): the font id, the flags (1 bold, 2 italic; 4, the font data, is set when `font` holds
// bytes), the name and the OpenType font's bytes.
inline void defineFont4(SwfWriter& w, uint16_t id, uint8_t flags, const char* name,
                        const std::vector<uint8_t>& font) {
  w.beginTag(91, true);
  w.writeU16(id);
  w.writeByte(static_cast<uint8_t>((flags & 3) | (font.empty() ? 0 : 4)));
  string(w, name);
  w.writeBytes(font.data(), int64_t(font.size()));
  w.endTag();
}

// DefineEditText (37): bounds (twips from the origin), the flag word, the font and its height when the
// flags have 0x1, the colour (0xAARRGGBB) when they have 0x4, no variable, and the initial text when they
// have 0x80.
inline void editText(SwfWriter& w, uint16_t id, int32_t width, int32_t height, uint16_t flags, uint16_t font,
                     uint16_t size, uint32_t argb, const char* text) {
  w.beginTag(37, true);
  w.writeU16(id);
  w.writeRect(0, width, 0, height);
  w.writeU16(flags);
  if (flags & 0x1) {
    w.writeU16(font);
    w.writeU16(size);
  }
  if (flags & 0x4) {
    w.writeByte(uint8_t(argb >> 16));
    w.writeByte(uint8_t(argb >> 8));
    w.writeByte(uint8_t(argb));
    w.writeByte(uint8_t(argb >> 24));
  }
  string(w, "");
  if (flags & 0x80) string(w, text);
  w.endTag();
}

// PlaceObject2 of a character at a depth with an instance name (twips).
inline void placeNamed(SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty, const char* name) {
  w.beginTag(26, true);
  w.writeByte(0x26);  // name, matrix, character
  w.writeU16(depth);
  w.writeU16(id);
  translation(w, tx, ty);
  string(w, name);
  w.endTag();
}

// FileAttributes: bit 3 marks a movie of script VM content.
inline void fileAttributes(SwfWriter& w, uint32_t flags) {
  w.beginTag(69, false);
  w.writeU32(flags);
  w.endTag();
}
constexpr uint32_t kScriptVmContent = 0x08;

// DoABC: a script block (flags 0: its scripts run as the frame is read).
inline void doAbc(SwfWriter& w, const std::vector<uint8_t>& block, const char* name = "") {
  w.beginTag(82, true);
  w.writeU32(0);
  string(w, name);
  w.writeBytes(block.data(), int64_t(block.size()));
  w.endTag();
}

// SymbolClass: each character id bound to a class by qualified name (id 0: the main timeline).
inline void symbolClass(SwfWriter& w, std::initializer_list<std::pair<uint16_t, const char*>> symbols) {
  w.beginTag(76, true);
  w.writeU16(uint16_t(symbols.size()));
  for (auto [id, name] : symbols) {
    w.writeU16(id);
    string(w, name);
  }
  w.endTag();
}

// ExportAssets: each character id exported under a name.
inline void exportNames(SwfWriter& w, std::initializer_list<std::pair<uint16_t, const char*>> exports) {
  w.beginTag(56, true);
  w.writeU16(uint16_t(exports.size()));
  for (auto [id, name] : exports) {
    w.writeU16(id);
    string(w, name);
  }
  w.endTag();
}

// EnableDebugger2: lets a debugging player connect to the tool; the text is sent to the tool as it stands.
inline void enableDebugger2(SwfWriter& w, const char* password) {
  w.beginTag(64, false);
  w.writeU16(0);
  string(w, password);
  w.endTag();
}

// DebugID: the identifier the movie's debug information must carry.
inline void debugId(SwfWriter& w, const uint8_t (&id)[16]) {
  w.beginTag(63, false);
  for (uint8_t b : id) w.writeByte(b);
  w.endTag();
}

// FrameLabel of the frame being written.
inline void frameLabel(SwfWriter& w, const char* label) {
  w.beginTag(43, false);
  string(w, label);
  w.endTag();
}

inline void showFrame(SwfWriter& w) {
  w.beginTag(1, false);
  w.endTag();
}

inline void end(SwfWriter& w) {
  w.beginTag(0, false);
  w.endTag();
}

// DefineSprite: `tags` are the sprite's control tags (its frames, without the End tag).
inline void sprite(SwfWriter& w, uint16_t id, uint16_t frameCount, const SwfWriter& tags) {
  w.beginTag(39, true);
  w.writeU16(id);
  w.writeU16(frameCount);
  w.writeBytes(tags.bytes().data(), tags.length());
  w.writeU16(0);  // the sprite's End tag (the writer holds one open tag at a time)
  w.endTag();
}

// The header of an uncompressed movie: version, stage size (twips), frame rate (whole frames a second) and
// frame count.
inline SwfWriter header(uint8_t version, int32_t width, int32_t height, uint32_t fps, uint16_t frames) {
  SwfWriter w;
  for (char c : {'F', 'W', 'S'}) w.writeByte(uint8_t(c));
  w.writeByte(version);
  w.writeU32(0);
  w.writeRect(0, width, 0, height);
  w.writeU16(fps << 8);
  w.writeU16(frames);
  return w;
}

// The End tag and the file length: the movie's bytes.
inline std::vector<uint8_t> finish(SwfWriter& w) {
  end(w);
  w.patchU32(4, uint32_t(w.length()));
  return w.take();
}

}  // namespace tarro::movie_tags
