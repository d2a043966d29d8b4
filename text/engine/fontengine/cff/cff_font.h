// The CFF font parser: reads the header, the INDEXes, the Top DICT, the Private DICT and, for CID-keyed
// fonts, the FDArray and FDSelect of a font's CFF data, and keeps what glyph scaling needs (where charstrings
// and subroutines lie, the FontMatrix, the hint values and the width defaults). Failures are codes of module
// 0x2D.
#pragma once
#include <cstdint>

#include "text/engine/fontengine/cff/font_stream.h"
#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/core/operand_stack.h"

namespace fontengine {

struct CffIndex {
  uint32_t count;
  uint32_t offsetSize;
  uint64_t offsetArray;
  uint64_t dataBase;  // the position offset 1 refers to
};

// A byte range of the CFF data.
struct CffRange {
  uint64_t start;
  uint64_t length;
};

struct CffBlues {
  uint32_t count;
  int32_t values[14];
};

struct CffFont {
  EngineAllocator* allocator;
  EngineError* status;
  FontStream* stream;
  uint64_t base;

  uint32_t majorVersion, minorVersion, headerSize, offsetSize;
  CffIndex nameIndex, topDictIndex, stringIndex, globalSubrs, charStrings, fdArray, localSubrs;
  int32_t globalBias, localBias;

  int32_t versionSid, noticeSid, copyrightSid, fullNameSid, familyNameSid, weightSid, postScriptSid,
      baseFontNameSid;
  int32_t isFixedPitch, italicAngle, underlinePosition, underlineThickness, paintType, strokeWidth, uniqueId,
      fontName;
  int32_t fontBBox[4];
  int32_t fontMatrix[6];
  int32_t topFontMatrix[6];

  uint64_t charStringsOffset, privateOffset, privateSize, localSubrsOffset, fdArrayOffset, fdSelectOffset;

  bool cidKeyed;
  int32_t registrySid, orderingSid, supplement, cidFontVersion, cidFontRevision, cidCount, uidBase;
  int32_t fontDict;  // the font dict whose Private DICT is loaded, −1 = none

  CffBlues blueValues, otherBlues, familyBlues, familyOtherBlues;
  CffBlues stemSnapH, stemSnapV;
  int32_t blueScale, blueShift, blueFuzz, stdHW, stdVW, languageGroup, defaultWidthX, nominalWidthX;

  // None with the status set when the data is not a usable CFF font; the stream's position is the font's
  // start.
  static CffFont* open(EngineAllocator* allocator, EngineError* status, FontStream* stream);
  void close();

  // Makes the Private DICT of the glyph's font dict current (CID-keyed fonts); true when another dict was
  // loaded.
  bool selectFontDict(uint32_t glyph);

  // Entry i of an INDEX; an entry not below the count fails with 0x20D2D07 and gives an empty range.
  CffRange indexEntry(const CffIndex& index, uint32_t i);
  // The charstring of a glyph, and the subroutines by their unbiased numbers.
  CffRange charstring(uint32_t glyph) { return indexEntry(charStrings, glyph); }
  CffRange globalSubr(int32_t number) { return subr(globalSubrs, number + globalBias); }
  CffRange localSubr(int32_t number) { return subr(localSubrs, number + localBias); }

  uint32_t glyphCount() const { return charStrings.count & 0xFFFF; }
  bool narrowHorizontalStems() const { return stdHW > 0 && stdHW < stdVW / 2; }

  // Reads the INDEX at a position into `index`; returns the position after it.
  uint64_t readIndex(uint64_t position, CffIndex* index);
  void parseDict(CffRange dict);
  void loadPrivateDict();
  void resetPrivateDict();
  int32_t fdSelect(uint32_t glyph);

 private:
  CffRange subr(const CffIndex& index, int32_t number);
};

// A real operand (DICT operator 30) whose nibbles start at the stream's position and must end before `end`,
// as an integer, 2.30 fraction or 16.16 fixed entry; a malformed number sets 0x2DF2D07.
OperandEntry cffReadReal(FontStream* stream, uint64_t end, EngineError* status);

// The bias added to subroutine numbers of an INDEX with `count` entries.
int32_t cffSubrBias(uint32_t count);

}  // namespace fontengine
