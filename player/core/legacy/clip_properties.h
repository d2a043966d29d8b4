// The built-in properties of first-engine movie clips ("_x" ... "_ymouse") as numbers: the index table, the
// render-quality names, and the conversions between script numbers and what the display node stores
// (twips, 8.8 alpha multipliers, 16.16 matrix columns, rotations in -180..180). The node and player
// operations that use them live with the core player; nothing here touches a node.
#pragma once

#include <cstdint>

namespace coreplayer {

// Indexes of the built-in properties, as the get-property and set-property actions number them.
enum BuiltinProperty : int32_t {
  kPropX = 0,
  kPropY = 1,
  kPropXScale = 2,
  kPropYScale = 3,
  kPropCurrentFrame = 4,
  kPropTotalFrames = 5,
  kPropAlpha = 6,
  kPropVisible = 7,
  kPropWidth = 8,
  kPropHeight = 9,
  kPropRotation = 10,
  kPropTarget = 11,
  kPropFramesLoaded = 12,
  kPropName = 13,
  kPropDropTarget = 14,
  kPropUrl = 15,
  kPropHighQuality = 16,
  kPropFocusRect = 17,
  kPropSoundBufTime = 18,
  kPropQuality = 19,
  kPropXMouse = 20,
  kPropYMouse = 21,
  kBuiltinPropertyCount = 22,
};

// The name of a built-in property index, null outside the table.
const char* builtinPropertyName(int32_t index);
// The index of a built-in property name (exact text), -1 for a name that does not begin with '_' or is not
// in the table.
int32_t builtinPropertyIndexOf(const char* name);

// The player's render quality: a level 0..4 and its three flags.
struct RenderQuality {
  int32_t level = 1;
  bool autoQuality = false;
  bool best = false;
  bool linear = false;
};

// The setting a quality name stands for, names compared ignoring ASCII case; false (and `out` untouched)
// for a name outside the table.
bool qualityFromName(const char* name, RenderQuality* out);
// The name of a quality by its level and best flag only: "LOW", "MEDIUM", "HIGH" or "BEST", "8X8",
// "16X16"; null for a level outside 0..4.
const char* qualityNameOf(int32_t level, bool best);
// "_highquality" as read: 2 for level 2 with best, 1 for level 2 without, 0 otherwise.
int32_t highQualityOf(int32_t level, bool best);
// The level and best flag that "_highquality" = value asks for (the auto flag is the caller's).
RenderQuality highQualitySetting(double value);

// How the value of a set-property is converted before it is stored.
enum class PropertyPreConversion { kNone, kNumber, kName, kString };
PropertyPreConversion propertyPreConversion(int32_t index);

// Pixels to twips, truncated toward zero; NaN gives 0 and values past the 32-bit range saturate.
int32_t pixelsToTwips(double pixels);
// The 8.8 alpha multiplier of an "_alpha" percentage (truncated, kept in 16 bits as the colour transform
// stores it); NaN gives 0.
int16_t alphaMultiplierOf(double percent);
// "_alpha" as read from an 8.8 multiplier.
double alphaPercentOf(int32_t multiplier);
// A stored rotation in degrees brought into -180..180 (NaN stays NaN).
double normalizedRotation(double degrees);
// A scale percentage from the 16.16 length of a matrix column; the length is capped at 21474836 first.
double scalePercentOfLength(int64_t length16);

// The 16.16 length of a column (rounded down).
int64_t columnLength(int32_t p, int32_t q);
// Rescales the 16.16 column (p, q) to `percent` keeping its angle. False (column unchanged) when the new
// length differs from the present one by less than 17 sixty-five-thousandths.
bool rescaleColumn(int32_t* p, int32_t* q, double percent);
// Turns the 16.16 matrix (a, b, c, d) to `degrees`, keeping both column lengths and the skew between the
// columns. False (matrix unchanged) when the result equals the present matrix.
bool rotateMatrix(int32_t* a, int32_t* b, int32_t* c, int32_t* d, double degrees);

}  // namespace coreplayer
