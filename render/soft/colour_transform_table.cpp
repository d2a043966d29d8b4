// Colour transform lookup tables: building and applying.
#include "render/soft/colour_transform_table.h"

#include <new>

#include "render/soft/colour_math.h"

namespace coreplayer {

namespace {

std::unique_ptr<ColorTransformTable> allocateTable() {
  return std::unique_ptr<ColorTransformTable>(new (std::nothrow) ColorTransformTable());
}

void storeFull(ColorTransformTable* table, const ColorTransform& t) {
  table->blueMul = t.blueMul;
  table->greenMul = t.greenMul;
  table->redMul = t.redMul;
  table->alphaMul = t.alphaMul;
  table->blueAdd = t.blueAdd;
  table->greenAdd = t.greenAdd;
  table->redAdd = t.redAdd;
  table->alphaAdd = t.alphaAdd;
  buildChannelTable(t.redMul, t.redAdd, table->red);
  buildChannelTable(t.greenMul, t.greenAdd, table->green);
  buildChannelTable(t.blueMul, t.blueAdd, table->blue);
  buildChannelTable(t.alphaMul, t.alphaAdd, table->alpha);
  // A fully transparent pixel stays transparent whatever the addend.
  table->alpha[0] = 0;
}

uint32_t unpremultipliedLookup(uint32_t c, uint32_t u, uint32_t k, const uint8_t* table) {
  return (k * table[((c * u) & 0xFFFF) >> 8]) >> 8;
}

}  // namespace

void buildChannelTable(int32_t multiplier, int32_t addend, uint8_t* table) {
  int32_t v = 256 * addend;
  for (int i = 0; i < 256; i++) {
    table[i] = v < 0 ? 0 : v > 65535 ? 255 : static_cast<uint8_t>(v >> 8);
    v += multiplier;
  }
}

bool isAlphaOnlyTransform(const ColorTransform& t) {
  return t.alphaMul <= 256 && t.redMul == 256 && t.greenMul == 256 && t.blueMul == 256 && t.alphaAdd == 0 &&
         t.redAdd == 0 && t.greenAdd == 0 && t.blueAdd == 0;
}

std::unique_ptr<ColorTransformTable> buildColorTable(int32_t contentVersion, const ColorTransform& t,
                                                     bool transparent) {
  if (t.flags == 0) return nullptr;
  bool alphaOnly = contentVersion >= 7 && isAlphaOnlyTransform(t);
  if (alphaOnly && t.alphaMul == 256) return nullptr;
  std::unique_ptr<ColorTransformTable> table = allocateTable();
  if (!table) return nullptr;
  table->mode = t.alphaMul < 256 || transparent || t.alphaAdd < 0 ? ColorTransformTable::kPremultiplied
                                                                  : ColorTransformTable::kDirect;
  if (alphaOnly) {
    table->mode = ColorTransformTable::kAlphaScale;
    table->alphaMul = t.alphaMul;
  } else {
    storeFull(table.get(), t);
  }
  return table;
}

std::unique_ptr<ColorTransformTable> buildLevelTable(const ColorTransform& t) {
  if (t.flags == 0) return nullptr;
  std::unique_ptr<ColorTransformTable> table = allocateTable();
  if (!table) return nullptr;
  if (isAlphaOnlyTransform(t)) {
    table->mode = ColorTransformTable::kAlphaScale;
    table->alphaMul = t.alphaMul;
  } else {
    table->mode = ColorTransformTable::kPremultiplied;
    storeFull(table.get(), t);
  }
  return table;
}

void applyColorTable(const ColorTransformTable& table, RPixel* pixels, int n) {
  switch (table.mode) {
    case ColorTransformTable::kAlphaScale: {
      // A negative multiplier fades to nothing, as its channel table would; it must not wrap the lanes.
      uint32_t m = table.alphaMul < 0 ? 0 : static_cast<uint32_t>(table.alphaMul);
      for (int i = 0; i < n; i++) {
        pixels[i].gb = ((pixels[i].gb * m) >> 8) & kLaneMask;
        pixels[i].ar = ((pixels[i].ar * m) >> 8) & kLaneMask;
      }
      break;
    }
    case ColorTransformTable::kPremultiplied:
      for (int i = 0; i < n; i++) {
        RPixel& p = pixels[i];
        uint32_t a = p.alpha() & 0xFF;
        uint32_t a2 = table.alpha[a];
        if (a2 == 0) {
          p = {};
          continue;
        }
        uint32_t k = a2 + 1;
        uint32_t b = p.blue() & 0xFF, g = p.green() & 0xFF, r = p.red() & 0xFF;
        if (a < 255) {
          uint32_t u = kUnmultiplyTable[a];
          b = unpremultipliedLookup(b, u, k, table.blue);
          g = unpremultipliedLookup(g, u, k, table.green);
          r = unpremultipliedLookup(r, u, k, table.red);
        } else {
          b = (k * table.blue[b]) >> 8;
          g = (k * table.green[g]) >> 8;
          r = (k * table.red[r]) >> 8;
        }
        p = {g << 16 | b, a2 << 16 | r};
      }
      break;
    default:
      for (int i = 0; i < n; i++) {
        RPixel& p = pixels[i];
        p = {uint32_t{table.green[p.green() & 0xFF]} << 16 | table.blue[p.blue() & 0xFF],
             uint32_t{table.alpha[p.alpha() & 0xFF]} << 16 | table.red[p.red() & 0xFF]};
      }
      break;
  }
}

}  // namespace coreplayer
