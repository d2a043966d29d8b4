// A test-only VP6 writer: frames described in code (header fields, model updates, macroblock types and
// vectors, the coded coefficient values of every block) become VP6 frames, boolean- or Huffman-coded, and
// optionally FLV video tag bodies (codec 4, or codec 5 with its alpha frame) and FLV files. It mirrors the
// decoder's state (models, candidates, contexts) with the decoder's own tables and derivations, so a plan is
// written exactly as the decoder reads it. Header-only; it links media_codecs for those tables.
//
// The boolean encoder follows the system decoder's arithmetic, in which an equiprobable 0 decision from range
// 255 leaves range 256. A decoder with the usual renormalisation differs from it only when a probability
// other than 128 is read in that state; `divergences()` counts those writes, and a stream meant for a peer
// decoder must have none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"

namespace testvp6 {

namespace vp6 = coreplayer::vcodec::vp6;

// The boolean encoder of the decoder's arithmetic (range, one shift per equiprobable decision).
class BoolEncoder {
 public:
  void write(int bit, uint32_t p) {
    if (range_ == 256 && 1 + ((255 * p) >> 8) != 2 * (1 + ((127 * p) >> 8))) divergences_++;
    range_ = decide(bit, 1 + (((range_ - 1) * p) >> 8));
    while (range_ < 128) {
      range_ <<= 1;
      shift();
    }
  }
  void writeHalf(int bit) {
    range_ = decide(bit, (range_ + 1) >> 1) << 1;
    shift();
  }
  void writeBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) writeHalf(int((value >> i) & 1));
  }
  // A 7-bit probability (2v, the decoder reads 1 for v = 0): writes v = p / 2.
  void writeProbability7(uint8_t p) { writeBits(p >> 1, 7); }

  // The shortest byte string that stays inside the final interval whatever bytes follow it (the mode
  // partition is followed by the coefficient partition, which the decoder may read into).
  std::vector<uint8_t> finish() const {
    int m = bits_;
    uint64_t v = 0;
    for (; m >= 0; m--) {
      const uint64_t step = uint64_t{1} << m;
      v = ((low_ + step - 1) >> m) << m;
      if (v + step <= low_ + range_) break;
    }
    std::vector<uint8_t> out = out_;
    int bits = bits_;
    if (v >> bits) {
      carry(out);
      v &= (uint64_t{1} << bits) - 1;
    }
    for (; bits > m && bits > 0; bits -= 8) {
      const int take = std::min(bits, 8);
      out.push_back(uint8_t(((v >> (bits - take)) & ((1u << take) - 1)) << (8 - take)));
    }
    return out;
  }
  uint32_t range() const { return range_; }
  int divergences() const { return divergences_; }

 private:
  // The width of the chosen part of the range at `split` (the low end moves up for a 1).
  uint32_t decide(int bit, uint32_t split) {
    if (!bit) return split;
    add(split);
    return range_ - split;
  }
  void add(uint32_t v) {
    low_ += v;
    if (low_ >> bits_) {
      carry(out_);
      low_ &= (uint64_t{1} << bits_) - 1;
    }
  }
  static void carry(std::vector<uint8_t>& out) {
    for (size_t k = out.size(); k-- > 0;) {
      if (++out[k] != 0) return;
    }
  }
  void shift() {
    low_ <<= 1;
    bits_++;
    if (bits_ >= 40) {
      out_.push_back(uint8_t(low_ >> (bits_ - 8)));
      bits_ -= 8;
      low_ &= (uint64_t{1} << bits_) - 1;
    }
  }
  std::vector<uint8_t> out_;
  uint64_t low_ = 0;
  int bits_ = 8;  // width of low_: the range's unit is its lowest bit
  uint32_t range_ = 255;
  int divergences_ = 0;
};

// MSB-first raw bits (the first header bytes, the Huffman partition).
class BitWriter {
 public:
  void write(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (count_ % 8));
      count_++;
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int count_ = 0;
};

struct BlockPlan {
  int16_t coefficients[64] = {};  // coded values by coefficient index (index 0 the DC before prediction)
  bool runPastEnd = false;        // end with a zero run that carries the index past 63, not with EOB
};

struct MacroblockPlan {
  uint8_t type = 1;
  vp6::VP6Vector vector;           // types 2 and 6: the vector wanted (the delta is written)
  uint8_t blockTypes[4] = {};      // type 7: 0, 2, 3 or 4 per luma block
  vp6::VP6Vector blockVectors[4];  // type 7, block type 2: the vector wanted
  BlockPlan blocks[6];
};

struct ProbabilityUpdate {
  int index;  // flat index into the model array it names
  uint8_t value;
};

struct FramePlan {
  bool key = true;
  int quantiser = 20;
  bool separated = false;
  int version = 7, profile = 1;  // key frames
  int rows = 1, columns = 1;     // key frames, in macroblocks
  bool goldenRefresh = false;    // inter frames
  bool loopFilter = false;       // inter frames with a profile
  bool filterInfo = true;        // inter frames of version 8: whether new filter information follows
  int filterMode = 0, varianceThreshold = 0, maxVectorCode = 0, filterSelection = 0;
  bool huffman = false;
  bool huffmanDcEob = false;  // Huffman: an all-zero block ends at its DC
  // Model updates: predefined statistics set per mode context (-1 none), statistics deltas (each a
  // multiple of 4, or 0), vector, DC, run, band and AC probabilities.
  int predefinedStats[3] = {-1, -1, -1};
  bool statDeltas[3] = {};
  int16_t deltas[3][10][2] = {};
  std::vector<ProbabilityUpdate> vectorUpdates;  // 0..3 long/sign, 4..17 short, 18..33 long bits
  std::vector<ProbabilityUpdate> dcUpdates;      // type * 11 + node
  std::vector<ProbabilityUpdate> runUpdates;     // model * 14 + node
  std::vector<ProbabilityUpdate> bandUpdates;    // index 1..63, value the band
  std::vector<ProbabilityUpdate> acUpdates;      // ((context * 2 + type) * 6 + group) * 11 + node
  std::vector<MacroblockPlan> macroblocks;  // row-major; missing ones are intra (or zero-vector) and empty
};

class Vp6Writer {
 public:
  // A Huffman frame always has its coefficient partition (the separated flag is set for it).
  std::vector<uint8_t> writeFrame(const FramePlan& given) {
    FramePlan plan = given;
    plan.separated = plan.separated || plan.huffman;
    plan_ = &plan;
    if (plan.key) {
      version_ = plan.version;
      profile_ = plan.profile;
      if (plan.rows != rows_ || plan.columns != columns_) resize(plan.rows, plan.columns);
    }
    BoolEncoder main;
    writeHeader(plan, main);
    if (plan.key)
      keyDefaults();
    else {
      writeModeModels(plan, main);
      writeVectorModels(plan, main);
    }
    writeCoeffModels(plan, main);
    const bool partition = plan.separated || profile_ == 0;
    BoolEncoder coefficients;
    BitWriter huffman;
    BoolEncoder& tokens = partition ? coefficients : main;
    if (plan.huffman) {
      models_.groupOf = vp6::kGroupOfIndexHuffman;
      vp6::vp6BuildHuffmanTrees(models_);
      planHuffmanRuns(plan);
    } else {
      models_.groupOf = vp6::kGroupOfIndexBool;
    }
    resetAbove();
    previousType_ = 0;
    int index = 0;
    for (int row = 3; row < rowsBordered_ - 3; row++) {
      for (auto& e : left_) e = {};
      for (int column = 3; column < columnsBordered_ - 3; column++, index++) {
        MacroblockPlan mb =
            index < int(plan.macroblocks.size()) ? plan.macroblocks[size_t(index)] : MacroblockPlan{};
        if (index >= int(plan.macroblocks.size()) && !plan.key) mb.type = 0;
        if (plan.key)
          mb.type = 1;
        else
          writeMode(main, mb, row, column);
        if (plan.huffman)
          writeTokensHuffman(huffman, mb, index);
        else
          writeTokensBool(tokens, mb, column);
      }
    }
    divergences_ = main.divergences() + coefficients.divergences();
    std::vector<uint8_t> modes = main.finish();
    std::vector<uint8_t> frame = raw_.bytes();
    if (partition) {
      const size_t offset = frame.size() + modes.size();
      frame[frame.size() - 2] = uint8_t(offset >> 8);
      frame[frame.size() - 1] = uint8_t(offset);
    }
    frame.insert(frame.end(), modes.begin(), modes.end());
    if (partition) {
      const std::vector<uint8_t> rest = plan.huffman ? huffman.bytes() : coefficients.finish();
      frame.insert(frame.end(), rest.begin(), rest.end());
    }
    return frame;
  }

  int divergences() const { return divergences_; }
  const vp6::VP6Models& models() const { return models_; }

  // A macroblock type after `previousType` in a mode context.
  static void writeType(BoolEncoder& e, const vp6::VP6Models& m, uint8_t previousType, int context,
                        uint8_t type) {
    e.write(type == previousType, m.sameTypeProb[context][previousType]);
    if (type == previousType) return;
    const uint8_t* t = m.modeTreeProbs[context][previousType];
    const bool high = !(type == 0 || type == 2 || type == 3 || type == 4);
    e.write(high, t[0]);
    if (!high) {
      const bool near = type == 3 || type == 4;
      e.write(near, t[1]);
      if (near)
        e.write(type == 4, t[4]);
      else
        e.write(type == 2, t[3]);
      return;
    }
    const bool golden = type >= 5 && type != 7;
    e.write(golden, t[2]);
    if (!golden) {
      e.write(type == 7, t[5]);
      return;
    }
    const bool candidate = type == 8 || type == 9;
    e.write(candidate, t[6]);
    if (candidate)
      e.write(type == 9, t[8]);
    else
      e.write(type == 6, t[7]);
  }

  // One vector component delta (-255..255) with the vector models of component k.
  static void writeComponent(BoolEncoder& e, const vp6::VP6Models& m, int k, int delta) {
    const int v = delta < 0 ? -delta : delta;
    const bool longForm = v >= 8;
    e.write(longForm, m.vectorLongForm[k]);
    if (longForm) {
      for (int b = 0; b < 3; b++) e.write((v >> b) & 1, m.vectorLongBits[k][b]);
      for (int b = 7; b > 3; b--) e.write((v >> b) & 1, m.vectorLongBits[k][b]);
      if (v & 0xF0) e.write((v >> 3) & 1, m.vectorLongBits[k][3]);
    } else {
      const uint8_t* s = m.vectorShort[k];
      e.write(v >= 4, s[0]);
      if (v < 4) {
        e.write(v >= 2, s[1]);
        if (v >= 2)
          e.write(v - 2, s[3]);
        else
          e.write(v, s[2]);
      } else {
        e.write(v >= 6, s[4]);
        if (v >= 6)
          e.write(v - 6, s[6]);
        else
          e.write(v - 4, s[5]);
      }
    }
    if (v) e.write(delta < 0, m.vectorSign[k]);
  }

  // A macroblock-type statistics delta (0, or a multiple of 4 up to 508 in magnitude).
  static void writeDelta(BoolEncoder& e, int d) {
    e.write(d != 0, 205);
    if (!d) return;
    e.writeHalf(d < 0);
    const int m = d < 0 ? -d : d;
    if (m == 8 || m == 4) {
      e.write(0, 171);
      e.write(m == 4, 83);
      return;
    }
    e.write(1, 171);
    const bool literal = !(m == 12 || m == 16 || m == 20 || m == 24);
    e.write(literal, 199);
    if (literal) {
      e.writeBits(uint32_t(m / 4), 7);
      return;
    }
    e.write(m == 12, 140);
    if (m == 12) return;
    e.write(m == 16, 125);
    if (m == 16) return;
    e.write(m == 20, 104);
  }

 private:
  struct Entry {
    uint8_t flag = 0;
  };

  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    rowsBordered_ = rows + 6;
    columnsBordered_ = columns + 6;
    types_.assign(size_t(rowsBordered_ * columnsBordered_), 1);
    vectors_.assign(size_t(rowsBordered_ * columnsBordered_), {});
    aboveLuma_.assign(size_t(2 * columns + 8), {});
    aboveChroma_[0].assign(size_t(columns + 8), {});
    aboveChroma_[1].assign(size_t(columns + 8), {});
  }

  void resetAbove() {
    for (auto& e : aboveLuma_) e = {};
    for (auto& plane : aboveChroma_)
      for (auto& e : plane) e = {};
  }

  void writeHeader(const FramePlan& plan, BoolEncoder& e) {
    raw_ = BitWriter();
    raw_.write(plan.key ? 0 : 1, 1);
    raw_.write(uint32_t(plan.quantiser), 6);
    raw_.write(plan.separated ? 1 : 0, 1);
    if (plan.key) {
      raw_.write(uint32_t(plan.version), 5);
      raw_.write(uint32_t(plan.profile), 2);
      raw_.write(0, 1);
    }
    if (plan.separated || profile_ == 0) raw_.write(0, 16);  // patched with the offset
    if (plan.key) {
      e.writeBits(uint32_t(plan.rows), 8);
      e.writeBits(uint32_t(plan.columns), 8);
      e.writeBits(uint32_t(plan.rows), 8);
      e.writeBits(uint32_t(plan.columns), 8);
      e.writeBits(0, 2);
      if (profile_ != 0) {
        writeFilterInfo(plan, e, true);
        if (version_ >= 8) e.writeBits(uint32_t(plan.filterSelection), 4);
      }
    } else {
      e.write(plan.goldenRefresh, 128);
      if (profile_ != 0) {
        e.write(plan.loopFilter, 128);
        if (plan.loopFilter) e.write(0, 128);
        if (version_ >= 8) {
          e.write(plan.filterInfo, 128);
          if (plan.filterInfo) {
            writeFilterInfo(plan, e, false);
            e.writeBits(uint32_t(plan.filterSelection), 4);
          }
        }
      }
    }
    e.write(plan.huffman, 128);
  }

  static void writeFilterInfo(const FramePlan& plan, BoolEncoder& e, bool key) {
    e.write(plan.filterMode == 2, 128);
    if (plan.filterMode == 2) {
      // A key frame below version 8 scales the threshold by 32: the plan gives the coded value.
      (void)key;
      e.writeBits(uint32_t(plan.varianceThreshold), 5);
      e.writeBits(uint32_t(plan.maxVectorCode), 3);
    } else {
      e.write(plan.filterMode == 1, 128);
    }
  }

  void keyDefaults() {
    for (int c = 0; c < 3; c++)
      for (int t = 0; t < 10; t++) {
        models_.modeStats[c][t][0] = vp6::kDefaultModeSameCounts[c][t];
        models_.modeStats[c][t][1] = vp6::kDefaultModeWeights[c][t];
      }
    std::memcpy(models_.vectorLongForm, vp6::kDefaultVectorLongForm, 2);
    std::memcpy(models_.vectorSign, vp6::kDefaultVectorSign, 2);
    std::memcpy(models_.vectorShort, vp6::kDefaultVectorShort, sizeof models_.vectorShort);
    std::memcpy(models_.vectorLongBits, vp6::kDefaultVectorLongBits, sizeof models_.vectorLongBits);
    std::fill(types_.begin(), types_.end(), uint8_t(1));
    std::memcpy(models_.bands, vp6::kDefaultScanBands, 64);
    vp6::vp6InitScanOrder(models_, version_);
  }

  void writeModeModels(const FramePlan& plan, BoolEncoder& e) {
    for (int c = 0; c < 3; c++) {
      const int set = plan.predefinedStats[c];
      e.write(set >= 0, 174);
      if (set >= 0) {
        e.writeBits(uint32_t(set), 4);
        std::memcpy(models_.modeStats[c], vp6::kVp6PredefinedModeStats[c][set], sizeof models_.modeStats[c]);
      }
      e.write(plan.statDeltas[c], 254);
      if (plan.statDeltas[c])
        for (int t = 0; t < 10; t++)
          for (int i = 0; i < 2; i++) {
            const int d = plan.deltas[c][t][i];
            writeDelta(e, d);
            const int v = models_.modeStats[c][t][i] + d;
            models_.modeStats[c][t][i] = uint8_t(std::clamp(v, 0, 255));
          }
    }
    vp6::vp6DeriveModeProbs(models_);
  }

  static const ProbabilityUpdate* find(const std::vector<ProbabilityUpdate>& list, int index) {
    for (const auto& u : list)
      if (u.index == index) return &u;
    return nullptr;
  }

  void writeProbabilityItem(BoolEncoder& e, uint8_t updateProb, uint8_t& model,
                            const std::vector<ProbabilityUpdate>& list, int index) {
    const ProbabilityUpdate* u = find(list, index);
    e.write(u != nullptr, updateProb);
    if (u) {
      e.writeProbability7(u->value);
      model = (u->value >> 1) ? uint8_t(u->value & ~1) : 1;
    }
  }

  void writeVectorModels(const FramePlan& plan, BoolEncoder& e) {
    auto& m = models_;
    for (int k = 0; k < 2; k++) {
      writeProbabilityItem(e, vp6::kVectorLongFormUpdate[k], m.vectorLongForm[k], plan.vectorUpdates, 2 * k);
      writeProbabilityItem(e, vp6::kVectorSignUpdate[k], m.vectorSign[k], plan.vectorUpdates, 2 * k + 1);
    }
    for (int k = 0; k < 2; k++)
      for (int i = 0; i < 7; i++)
        writeProbabilityItem(e, vp6::kVectorShortUpdate[k][i], m.vectorShort[k][i], plan.vectorUpdates,
                             4 + 7 * k + i);
    for (int k = 0; k < 2; k++)
      for (int i = 0; i < 8; i++)
        writeProbabilityItem(e, vp6::kVectorLongBitsUpdate[k][i], m.vectorLongBits[k][i], plan.vectorUpdates,
                             18 + 8 * k + i);
  }

  void writeCoeffModels(const FramePlan& plan, BoolEncoder& e) {
    auto& m = models_;
    uint8_t shared[11];
    std::memset(shared, 128, sizeof shared);
    for (int pt = 0; pt < 2; pt++)
      for (int node = 0; node < 11; node++) {
        const ProbabilityUpdate* u = find(plan.dcUpdates, pt * 11 + node);
        e.write(u != nullptr, vp6::kDcUpdateProbs[pt][node]);
        if (u) {
          e.writeProbability7(u->value);
          shared[node] = (u->value >> 1) ? uint8_t(u->value & ~1) : 1;
          m.dcProbs[pt][node] = shared[node];
        } else if (plan.key) {
          m.dcProbs[pt][node] = shared[node];
        }
      }
    if (plan.key) std::memcpy(m.runProbs, vp6::kDefaultRunProbs, sizeof m.runProbs);
    e.write(!plan.bandUpdates.empty(), 128);
    if (!plan.bandUpdates.empty()) {
      for (int i = 1; i < 64; i++) {
        const ProbabilityUpdate* u = find(plan.bandUpdates, i);
        e.write(u != nullptr, vp6::kBandUpdateProbs[i]);
        if (u) {
          e.writeBits(u->value, 4);
          m.bands[i] = u->value;
        }
      }
      vp6::vp6InitScanOrder(m, version_);
    }
    for (int r = 0; r < 2; r++)
      for (int node = 0; node < 14; node++)
        writeProbabilityItem(e, vp6::kRunUpdateProbs[r][node], m.runProbs[r][node], plan.runUpdates,
                             r * 14 + node);
    for (int ctx = 0; ctx < 3; ctx++)
      for (int pt = 0; pt < 2; pt++)
        for (int g = 0; g < 6; g++)
          for (int node = 0; node < 11; node++) {
            const ProbabilityUpdate* u = find(plan.acUpdates, ((ctx * 2 + pt) * 6 + g) * 11 + node);
            e.write(u != nullptr, vp6::kVp6AcUpdateProbs[ctx][pt][g][node]);
            if (u) {
              e.writeProbability7(u->value);
              shared[node] = (u->value >> 1) ? uint8_t(u->value & ~1) : 1;
              m.acProbs[pt][ctx][g][node] = shared[node];
            } else if (plan.key) {
              m.acProbs[pt][ctx][g][node] = shared[node];
            }
          }
    vp6::vp6DeriveDcContextProbs(m);
  }

  // Modes and vectors, mirroring the decoder's candidate search.
  struct Candidates {
    vp6::VP6Vector nearest, near;
    int nearestIndex = 0, found = 0;
  };

  Candidates candidates(int row, int column, int reference) const {
    static constexpr int kNeighbours[12][2] = {{-1, 0},  {0, -1},  {-1, -1}, {-1, 1}, {-2, 0},  {0, -2},
                                               {-1, -2}, {-2, -1}, {-2, 1},  {-1, 2}, {-2, -2}, {-2, 2}};
    Candidates out;
    for (int i = 0; i < 12; i++) {
      const size_t at = size_t((row + kNeighbours[i][0]) * columnsBordered_ + column + kNeighbours[i][1]);
      if (vp6::vp6ReferenceOfType(types_[at]) != reference || vectors_[at].isZero()) continue;
      if (out.found == 0) {
        out.nearest = vectors_[at];
        out.nearestIndex = i;
        out.found = 1;
      } else if (!(vectors_[at] == out.nearest)) {
        out.near = vectors_[at];
        out.found = 2;
        break;
      }
    }
    return out;
  }

  static vp6::VP6Vector predictor(const Candidates& c) {
    return c.nearestIndex < 2 ? c.nearest : vp6::VP6Vector{};
  }

  void writeVector(BoolEncoder& e, vp6::VP6Vector wanted, vp6::VP6Vector from) {
    writeComponent(e, models_, 0, wanted.x - from.x);
    writeComponent(e, models_, 1, wanted.y - from.y);
  }

  void writeMode(BoolEncoder& e, const MacroblockPlan& mb, int row, int column) {
    const size_t at = size_t(row * columnsBordered_ + column);
    const Candidates previous = candidates(row, column, 1);
    const int context = previous.found == 0 ? 1 : previous.found == 1 ? 2 : 0;
    writeType(e, models_, previousType_, context, mb.type);
    types_[at] = mb.type;
    previousType_ = mb.type;
    // The vector of a previous-frame type: the wanted one after its delta (2), or a candidate (3, 4).
    auto previousFrameVector = [&](uint8_t type, vp6::VP6Vector wanted) -> vp6::VP6Vector {
      switch (type) {
        case 2:
          writeVector(e, wanted, predictor(previous));
          return wanted;
        case 3:
          return previous.nearest;
        case 4:
          return previous.near;
        default:
          return {};
      }
    };
    vp6::VP6Vector v = previousFrameVector(mb.type, mb.vector);
    if (mb.type == 6 || mb.type == 8 || mb.type == 9) {
      const Candidates golden = candidates(row, column, 2);
      if (mb.type == 6) writeVector(e, mb.vector, predictor(golden));
      v = mb.type == 6 ? mb.vector : mb.type == 8 ? golden.nearest : golden.near;
    } else if (mb.type == 7) {
      static constexpr uint8_t kCode[5] = {0, 0, 1, 2, 3};
      for (uint8_t t : mb.blockTypes) e.writeBits(kCode[t], 2);
      for (int b = 0; b < 4; b++) v = previousFrameVector(mb.blockTypes[b], mb.blockVectors[b]);
    }
    vectors_[at] = v;
  }

  // The last non-zero AC index of a block (0 for none), and the zeros from i to the next non-zero value.
  static int lastAcIndex(const BlockPlan& b) {
    int last = 0;
    for (int i = 1; i < 64; i++)
      if (b.coefficients[i]) last = i;
    return last;
  }
  static int zeroRun(const BlockPlan& b, int i) {
    int run = 0;
    while (b.coefficients[i + run] == 0) run++;
    return run;
  }

  // Tokens, boolean-coded.
  static void writeCategory(BoolEncoder& e, const uint8_t* p, int v) {
    int category = v <= 6 ? 0 : v <= 10 ? 1 : v <= 18 ? 2 : v <= 34 ? 3 : v <= 66 ? 4 : 5;
    e.write(category >= 2, p[6]);
    if (category < 2)
      e.write(category, p[7]);
    else {
      e.write(category >= 4, p[8]);
      if (category < 4)
        e.write(category - 2, p[9]);
      else
        e.write(category - 4, p[10]);
    }
    const vp6::TokenCategory& cat = vp6::kTokenCategories[category];
    const int extra = v - cat.base;
    for (int k = cat.bits - 1; k >= 0; k--) e.write((extra >> k) & 1, cat.probs[k]);
  }

  // A non-zero value with nodes 2..10 of `p` (DC: nodes 2..4 of the context set, 5.. of the DC set).
  static int writeValue(BoolEncoder& e, const uint8_t* n2, const uint8_t* n5, int value) {
    const int v = value < 0 ? -value : value;
    int context;
    e.write(v > 1, n2[2]);
    if (v == 1) {
      context = 1;
    } else {
      e.write(v > 4, n2[3]);
      if (v <= 4) {
        e.write(v > 2, n2[4]);
        if (v > 2) e.write(v - 3, n5[5]);
      } else {
        writeCategory(e, n5, v);
      }
      context = 2;
    }
    e.writeHalf(value < 0);
    return context;
  }

  // Runs 1..4 and 5..8 are the two halves of the tree (nodes 1..3 and 5..7); 9 and up the long form.
  static void writeRun(BoolEncoder& e, const uint8_t* u, int run) {
    const bool high = run > 4;
    e.write(high, u[0]);
    if (high) {
      e.write(run > 8, u[4]);
      if (run > 8) {
        for (int k = 0; k < 6; k++) e.write(((run - 9) >> k) & 1, u[8 + k]);
        return;
      }
    }
    const int r = (run - 1) & 3;
    const uint8_t* node = high ? u + 5 : u + 1;
    e.write(r >> 1, node[0]);
    e.write(r & 1, node[1 + (r >> 1)]);
  }

  void writeTokensBool(BoolEncoder& e, const MacroblockPlan& mb, int column) {
    const auto& m = models_;
    for (int b = 0; b < 6; b++) {
      const BlockPlan& block = mb.blocks[b];
      const int pt = b < 4 ? 0 : 1;
      Entry& above = b < 4 ? aboveLuma_[size_t(2 * column + (b & 1))] : aboveChroma_[b - 4][size_t(column)];
      Entry& left = left_[b < 4 ? b >> 1 : b - 2];
      const uint8_t* dcp = m.dcContextProbs[pt][left.flag + above.flag];
      const int dc = block.coefficients[0];
      int context = 0;
      e.write(dc != 0, dcp[0]);
      if (dc == 0) {
        left.flag = above.flag = 0;
      } else {
        left.flag = above.flag = 1;
        // The DC tree: nodes 2..4 from the context set, 5..10 from the DC probabilities.
        uint8_t nodes[11];
        std::memcpy(nodes, m.dcProbs[pt], 11);
        nodes[2] = dcp[2];
        nodes[3] = dcp[3];
        nodes[4] = dcp[4];
        context = writeValue(e, nodes, m.dcProbs[pt], dc);
      }
      const int last = lastAcIndex(block);
      int i = 1;
      while (i < 64) {
        const uint8_t* a = m.acProbs[pt][context][m.groupOf[i]];
        if (i > last) {
          e.write(0, a[0]);
          if (block.runPastEnd) {
            e.write(1, a[1]);
            writeRun(e, m.runProbs[i >= 6 ? 1 : 0], std::min(72, 64 - i + 8));
          } else {
            e.write(0, a[1]);
          }
          break;
        }
        if (block.coefficients[i] == 0) {
          const int run = zeroRun(block, i);
          e.write(0, a[0]);
          e.write(1, a[1]);
          writeRun(e, m.runProbs[i >= 6 ? 1 : 0], run);
          i += run;
          context = 0;
          continue;
        }
        if (context != 0 || i == 1) e.write(1, a[0]);
        context = writeValue(e, a, a, block.coefficients[i]);
        i++;
      }
    }
  }

  // Tokens, Huffman-coded: the DC and AC zero runs across blocks are planned for the whole frame first.
  struct HuffmanBlockPlan {
    int dcMode = 0;  // 0 symbol, 1 skipped by the run counter, 2 EOB at the DC
    int dcRun = 0;   // ZERO DC: the run count written
    int acMode = 0;  // 0 tokens, 1 skipped by the run counter, 2 none (the DC ended the block)
    int acRun = 0;   // EOB at index 1: the run count written
  };

  static bool hasAc(const BlockPlan& b) { return lastAcIndex(b) != 0; }

  const BlockPlan& planBlock(int index) const {
    static const BlockPlan empty;
    const int mb = index / 6;
    return mb < int(plan_->macroblocks.size()) ? plan_->macroblocks[size_t(mb)].blocks[index % 6] : empty;
  }

  void planHuffmanRuns(const FramePlan& plan) {
    const int blocks = rows_ * columns_ * 6;
    huffman_.assign(size_t(blocks), {});
    for (int pt = 0; pt < 2; pt++) {
      std::vector<int> order;
      for (int k = 0; k < blocks; k++)
        if ((k % 6 >= 4) == (pt == 1)) order.push_back(k);
      int skip = 0;
      for (size_t j = 0; j < order.size(); j++) {
        HuffmanBlockPlan& h = huffman_[size_t(order[j])];
        const BlockPlan& b = planBlock(order[j]);
        if (skip > 0) {
          skip--;
          h.dcMode = 1;
        } else if (b.coefficients[0] == 0 && plan.huffmanDcEob && !hasAc(b)) {
          h.dcMode = 2;
          h.acMode = 2;
        } else if (b.coefficients[0] == 0) {
          int n = 1;
          while (j + size_t(n) < order.size() && n < 74 &&
                 planBlock(order[j + size_t(n)]).coefficients[0] == 0)
            n++;
          h.dcRun = n;
          skip = n - 1;
        }
      }
      skip = 0;
      for (size_t j = 0; j < order.size(); j++) {
        HuffmanBlockPlan& h = huffman_[size_t(order[j])];
        if (h.acMode == 2) continue;
        if (skip > 0) {
          skip--;
          h.acMode = 1;
          continue;
        }
        if (hasAc(planBlock(order[j]))) continue;
        int n = 1;
        for (size_t k = j + 1; k < order.size() && n < 74; k++) {
          if (huffman_[size_t(order[k])].acMode == 2) continue;
          if (hasAc(planBlock(order[k]))) break;
          n++;
        }
        h.acRun = n;
        skip = n - 1;
      }
    }
  }

  static void codeOf(const uint16_t* tree, int symbol, uint32_t& code, int& length) {
    // Depth-first search for the leaf 2 * symbol + 1.
    struct Item {
      uint16_t node;
      uint32_t code;
      int length;
    };
    Item stack[64];
    int top = 0;
    stack[top++] = {0, 0, 0};
    while (top > 0) {
      const Item it = stack[--top];
      for (int bit = 0; bit < 2; bit++) {
        const uint16_t next = tree[it.node + bit];
        const uint32_t c = (it.code << 1) | uint32_t(bit);
        if (next & 1) {
          if (next >> 1 == symbol) {
            code = c;
            length = it.length + 1;
            return;
          }
        } else {
          stack[top++] = {next, c, it.length + 1};
        }
      }
    }
    code = 0;
    length = 0;
  }

  static void writeSymbol(BitWriter& w, const uint16_t* tree, int symbol) {
    uint32_t code;
    int length;
    codeOf(tree, symbol, code, length);
    w.write(code, length);
  }

  static void writeRunCount(BitWriter& w, int n) {
    if (n <= 2)
      w.write(uint32_t(n - 1), 2);
    else if (n <= 6) {
      w.write(2, 2);
      w.write(uint32_t(n - 3), 2);
    } else if (n <= 10) {
      w.write(3, 2);
      w.write(0, 1);
      w.write(uint32_t(n - 7), 2);
    } else {
      w.write(3, 2);
      w.write(1, 1);
      w.write(uint32_t(n - 11), 6);
    }
  }

  // A value as its Huffman symbol, extra bits and sign; answers the token context that follows.
  static int writeHuffmanValue(BitWriter& w, const uint16_t* tree, int value) {
    const int v = value < 0 ? -value : value;
    int symbol = v <= 4 ? v : v <= 6 ? 5 : v <= 10 ? 6 : v <= 18 ? 7 : v <= 34 ? 8 : v <= 66 ? 9 : 10;
    writeSymbol(w, tree, symbol);
    if (symbol >= 5) w.write(uint32_t(v - vp6::kHuffmanTokenBase[symbol]), symbol <= 9 ? symbol - 4 : 11);
    w.write(value < 0, 1);
    return v == 1 ? 1 : 2;
  }

  void writeTokensHuffman(BitWriter& w, const MacroblockPlan& mb, int mbIndex) {
    const auto& m = models_;
    for (int b = 0; b < 6; b++) {
      const BlockPlan& block = mb.blocks[b];
      const HuffmanBlockPlan& h = huffman_[size_t(mbIndex * 6 + b)];
      const int pt = b < 4 ? 0 : 1;
      int context = 0;
      if (h.dcMode == 2) {
        writeSymbol(w, m.dcTree[pt], 11);
        continue;
      }
      if (h.dcMode == 0) {
        if (block.coefficients[0] == 0) {
          writeSymbol(w, m.dcTree[pt], 0);
          writeRunCount(w, h.dcRun);
        } else {
          context = writeHuffmanValue(w, m.dcTree[pt], block.coefficients[0]);
        }
      }
      if (h.acMode == 1) continue;
      const int last = lastAcIndex(block);
      int i = 1;
      while (i < 64) {
        const uint16_t* tree = m.acTree[pt][context][m.groupOf[i]];
        if (i > last) {
          writeSymbol(w, tree, 11);
          if (i == 1) writeRunCount(w, h.acRun);
          break;
        }
        if (block.coefficients[i] == 0) {
          const int run = zeroRun(block, i);
          writeSymbol(w, tree, 0);
          if (run <= 8)
            writeSymbol(w, m.runTree[i >= 6 ? 1 : 0], run - 1);
          else {
            writeSymbol(w, m.runTree[i >= 6 ? 1 : 0], 8);
            w.write(uint32_t(run - 9), 6);
          }
          i += run;
          context = 0;
          continue;
        }
        context = writeHuffmanValue(w, tree, block.coefficients[i]);
        i++;
      }
    }
  }

  const FramePlan* plan_ = nullptr;
  int version_ = 0, profile_ = 0;
  int rows_ = 0, columns_ = 0, rowsBordered_ = 0, columnsBordered_ = 0;
  vp6::VP6Models models_;
  std::vector<uint8_t> types_;
  std::vector<vp6::VP6Vector> vectors_;
  std::vector<Entry> aboveLuma_, aboveChroma_[2];
  Entry left_[4];
  uint8_t previousType_ = 0;
  BitWriter raw_;
  std::vector<HuffmanBlockPlan> huffman_;
  int divergences_ = 0;
};

// FLV video tag bodies: frame-type and codec byte, the crop byte (width adjustment in the high nibble), and
// for codec 5 the 24-bit offset of the alpha frame.
inline std::vector<uint8_t> flvVp6Body(const std::vector<uint8_t>& frame, bool key, uint8_t crop = 0) {
  std::vector<uint8_t> body{uint8_t((key ? 0x10 : 0x20) | 4), crop};
  body.insert(body.end(), frame.begin(), frame.end());
  return body;
}

inline std::vector<uint8_t> flvVp6AlphaBody(const std::vector<uint8_t>& colour,
                                            const std::vector<uint8_t>& alpha, bool key, uint8_t crop = 0) {
  const size_t offset = colour.size();
  std::vector<uint8_t> body{uint8_t((key ? 0x10 : 0x20) | 5), crop, uint8_t(offset >> 16),
                            uint8_t(offset >> 8), uint8_t(offset)};
  body.insert(body.end(), colour.begin(), colour.end());
  body.insert(body.end(), alpha.begin(), alpha.end());
  return body;
}

// An FLV file of video tags, one every `interval` milliseconds.
inline std::vector<uint8_t> flvFile(const std::vector<std::vector<uint8_t>>& bodies, uint32_t interval = 40) {
  std::vector<uint8_t> file{'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
  uint32_t time = 0;
  for (const auto& body : bodies) {
    const size_t n = body.size();
    const uint8_t header[11] = {9,
                                uint8_t(n >> 16),
                                uint8_t(n >> 8),
                                uint8_t(n),
                                uint8_t(time >> 16),
                                uint8_t(time >> 8),
                                uint8_t(time),
                                uint8_t(time >> 24),
                                0,
                                0,
                                0};
    file.insert(file.end(), header, header + 11);
    file.insert(file.end(), body.begin(), body.end());
    const size_t total = n + 11;
    const uint8_t previous[4] = {uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8),
                                 uint8_t(total)};
    file.insert(file.end(), previous, previous + 4);
    time += interval;
  }
  return file;
}

}  // namespace testvp6
