// The current pixel row while anti-aliasing, as its sub-scanlines painted it: for each sub-scanline its
// stretches in x order, each with the stack of visible colour records it was painted with (from the top
// down). The row's runs are the pieces between the ends of every stretch of every sub-scanline; the row
// output sweeps the sub-scanlines side by side and gets each run with the stack of every sub-scanline that
// covers it, in sub-scanline order. A run is thus never copied or split while the row is recorded: a stretch
// costs a few words whatever the number of sub-scanlines.
// A stack of solid colours over an opaque solid bottom has one colour wherever it lies; the record keeps it
// with the stretch, and a row made only of such stretches can be turned into pixels from per-pixel sums of
// its samples (the coverage buffer) instead of run by run. So can a row where some stretches are a lone
// erase record (colour 0), for a target painted without reading its pixels: the buffer then also counts the
// samples of each column, so that columns covered only by erased samples are told from uncovered ones. A
// sub-scanline that paints stretches of an earlier one again, exactly (runs between edges that do not move),
// records them as one repeat of those: the coverage buffer counts each stretch once per sub-scanline that
// painted it, and the run sweep first makes the repeats stretches of their own. The stores live for one pixel
// row and keep their memory from row to row.
#pragma once

#include <climits>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace coreplayer {

class RColor;

// One run of the row: its extent in sub-pixel columns and, for every sub-scanline that painted it, the
// stack of visible records from the top down (the records stay in the row's store).
struct RRun {
  static constexpr int kMaxSamples = 16;
  static constexpr int kMaxStack = 24;

  int32_t x0 = 0, x1 = 0;
  int32_t sampleCount = 0;
  uint8_t nonSolid = 0;
  uint8_t samplesDiffer = 0;
  uint8_t multiFill = 0;
  uint8_t needsStack = 0;
  uint8_t depth[kMaxSamples] = {};
  RColor* const* stacks[kMaxSamples] = {};
};

class RRowRecord {
 public:
  // What a stack holds, for the run flags.
  enum : uint8_t { kNonSolid = 1, kMultiFill = 2, kNeedsStack = 4 };

  // Forgets the row.
  void clear() {
    sublines_ = 0;
    stretchesUsed_ = 0;
    recordsUsed_ = 0;
    allSolid_ = true;
    erased_ = false;
    repeated_ = false;
    if (++id_ == 0) id_ = 1;
  }
  // Tells this row from the rows before it (never 0).
  uint32_t id() const { return id_; }
  // The number of entries recorded so far: a stretch `add`, `addSingle` or `addErase` placed is at the count
  // it found.
  uint32_t count() const { return stretchesUsed_; }
  // Records that the current sub-scanline painted stretches [first, first + n) of earlier sub-scanlines of
  // this row once more, exactly as they are (each placed by add, addSingle or addErase, in x order, after
  // every stretch of this sub-scanline so far). The row output counts them once per sub-scanline that
  // painted them.
  void repeat(uint32_t first, uint32_t n);
  // Starts the next sub-scanline of the row; past the 16th one nothing more is recorded.
  void beginSubline() {
    if (sublines_ < RRun::kMaxSamples) sublineStart_[sublines_] = stretchesUsed_;
    sublines_++;
  }
  // Room for one stack of at most RRun::kMaxStack records, which the caller fills and passes to add; null
  // when nothing can be recorded (past the 16th sub-scanline, or no memory).
  RColor** stackSpace() {
    if (sublines_ == 0 || sublines_ > RRun::kMaxSamples) return nullptr;
    if (size_t{recordsUsed_} + RRun::kMaxStack > records_.size() && !growRecords()) return nullptr;
    return records_.data() + recordsUsed_;
  }
  // Records that the current sub-scanline painted [x0, x1) with the `depth` records written at stackSpace
  // (flags: what they hold; solid: the one colour of a solid stack as an expanded pixel, green and blue in
  // the low word, else 0).
  void add(int32_t x0, int32_t x1, int depth, uint8_t flags, uint64_t solid) {
    if (depth == 1) {
      addSingle(x0, x1, records_[recordsUsed_], flags, solid);
    } else if (Stretch* st = place(x0, x1)) {
      *st = {x0, x1, recordsUsed_, static_cast<uint8_t>(depth), flags, 0, nullptr, solid};
      recordsUsed_ += static_cast<uint32_t>(depth);
      allSolid_ = allSolid_ && solid != 0;
    }
  }
  // The same for a stack of one record, which needs no room in the record store.
  void addSingle(int32_t x0, int32_t x1, RColor* record, uint8_t flags, uint64_t solid) {
    if (sublines_ == 0 || sublines_ > RRun::kMaxSamples) return;
    if (Stretch* st = place(x0, x1)) {
      *st = {x0, x1, 0, 1, flags, 0, record, solid};
      allSolid_ = allSolid_ && solid != 0;
    }
  }

  // The same for a stack that is a lone erase record: colour 0 in the coverage buffer.
  void addErase(int32_t x0, int32_t x1, RColor* record) {
    if (sublines_ == 0 || sublines_ > RRun::kMaxSamples) return;
    if (Stretch* st = place(x0, x1)) {
      *st = {x0, x1, 0, 1, kNonSolid, 0, record, 0};
      erased_ = true;
    }
  }

  // Every stretch of the row has a solid stack or a lone erase record.
  bool allSolid() const { return allSolid_; }
  // Some stretch of the row is a lone erase record.
  bool erased() const { return erased_; }

  // Makes every repeated stretch a stretch of its own sub-scanline again, as forEachRun needs them; false
  // without memory (the repeats are then dropped).
  bool expandRepeats();

  // Calls run(const RRun&) for every run of the row with at least one sample, left to right, over the
  // sub-pixel columns xmin..xmax (after expandRepeats).
  template <typename Fn>
  void forEachRun(int32_t xmin, int32_t xmax, Fn&& run) const;

  // Makes the coverage buffer hold the pixel columns first..last; false without memory.
  bool prepareCoverage(int32_t first, int32_t last);
  // The coverage buffer of a row of solid stretches (prepared for every column they touch): per column the
  // sum over its samples of their colours, four 16-bit lanes in one word as in `add`. Calls
  // pixel(column, sum) for marked columns and span(c0, c1, sum) for the columns between two of them, which
  // share one sum, left to right over every column some sample covers. shift is log2 of the anti-aliasing
  // factor. A row with erased stretches is swept with its sample counts (kCounted), so that columns of
  // sum 0 that samples cover are given out too.
  template <bool kCounted, typename Pixel, typename Span>
  void forEachCoveredColumn(int shift, Pixel&& pixel, Span&& span);

 private:
  // A stretch, or (depth 0) a repeat of the `solid` stretches from `first` on, over x0..x1.
  struct Stretch {
    int32_t x0, x1;
    uint32_t first;  // the stack's top record in records_, for a stack of more than one
    uint8_t depth;
    uint8_t flags;
    // The repeats of the stretches from this entry on less those of the entries before it: a stretch's
    // repeats are the sum over the entries up to it.
    int8_t repeatChange;
    RColor* single;  // the record of a stack of one, else null
    uint64_t solid;

    RColor* const* stack(RColor* const* records) const { return single ? &single : records + first; }
  };

  // The slot of the next stretch of the current sub-scanline, or null when [x0, x1) is empty once a part
  // reaching back over the previous stretch is cut off, or the store cannot grow.
  Stretch* place(int32_t& x0, int32_t x1) {
    if (stretchesUsed_ > sublineStart_[sublines_ - 1]) {
      int32_t end = stretches_[stretchesUsed_ - 1].x1;
      x0 = x0 > end ? x0 : end;
    }
    if (x0 >= x1) return nullptr;
    if (stretchesUsed_ == stretches_.size() && !growStretches()) return nullptr;
    return &stretches_[stretchesUsed_++];
  }

  // Where a sub-scanline whose stretches are all passed stays: past every column.
  static const Stretch kPast;

  // False when the stores cannot grow: the rest of the row's stretches are not recorded, and the row is
  // emitted with what exists.
  bool growStretches();
  bool growRecords();

  int sublines_ = 0;
  uint32_t sublineStart_[RRun::kMaxSamples] = {};
  std::vector<Stretch> stretches_;
  uint32_t stretchesUsed_ = 0;
  std::vector<RColor*> records_;
  uint32_t recordsUsed_ = 0;
  bool allSolid_ = true;
  bool erased_ = false;
  bool repeated_ = false;  // some entry is a repeat
  uint32_t id_ = 1;
  // The stretches with their repeats made stretches (expandRepeats).
  std::vector<Stretch> expanded_;
  // The coverage buffer, zero between rows: per column the change of the whole-column sum that the stretch
  // ends in it make for the columns after it, what they add to its own sum, and a bit per column that has
  // any; for a counted sweep the same two for the number of samples.
  std::vector<uint64_t> steps_, parts_, marks_;
  std::vector<int32_t> countSteps_, countParts_;
  int32_t coverFirst_ = 0, coverLast_ = -1;
};

template <typename Fn>
void RRowRecord::forEachRun(int32_t xmin, int32_t xmax, Fn&& run) const {
  const int n = sublines_ < RRun::kMaxSamples ? sublines_ : RRun::kMaxSamples;
  // Each sub-scanline at its first stretch not yet passed.
  const Stretch* at[RRun::kMaxSamples];
  const Stretch* end[RRun::kMaxSamples];
  for (int s = 0; s < n; s++) {
    at[s] = stretches_.data() + sublineStart_[s];
    end[s] = stretches_.data() + (s + 1 < n ? sublineStart_[s + 1] : stretchesUsed_);
    if (at[s] == end[s]) at[s] = &kPast;
  }
  RRun r;
  RColor* single[RRun::kMaxSamples];
  RColor* const* records = records_.data();
  int32_t x = xmin;
  while (x < xmax) {
    int32_t next = xmax;
    int count = 0;
    uint8_t flags = 0;
    for (int s = 0; s < n; s++) {
      const Stretch* p = at[s];
      if (p->x0 > x) {
        next = p->x0 < next ? p->x0 : next;
        continue;
      }
      next = p->x1 < next ? p->x1 : next;
      r.stacks[count] = p->stack(records);
      r.depth[count] = p->depth;
      single[count] = p->single;
      flags |= p->flags;
      count++;
    }
    if (count > 0) {
      r.x0 = x;
      r.x1 = next;
      r.sampleCount = count;
      r.nonSolid = (flags & kNonSolid) != 0;
      r.multiFill = (flags & kMultiFill) != 0;
      r.needsStack = (flags & kNeedsStack) != 0;
      uint8_t differ = 0;
      for (int s = 1; s < count && !differ; s++) {
        if (single[s] || single[0]) {
          differ = single[s] != single[0];
        } else if (r.depth[s] != r.depth[0]) {
          differ = 1;
        } else {
          for (int i = 0; i < r.depth[s] && !differ; i++) differ = r.stacks[s][i] != r.stacks[0][i];
        }
      }
      r.samplesDiffer = differ;
      run(static_cast<const RRun&>(r));
    }
    if (next >= xmax) break;
    // Sub-scanlines whose stretch ends here move on to their next one.
    for (int s = 0; s < n; s++) {
      if (at[s]->x1 <= next && ++at[s] == end[s]) at[s] = &kPast;
    }
    x = next;
  }
}

template <bool kCounted, typename Pixel, typename Span>
void RRowRecord::forEachCoveredColumn(int shift, Pixel&& pixel, Span&& span) {
  const int32_t first = coverFirst_, last = coverLast_;
  const int32_t aa = 1 << shift, m = aa - 1;
  uint64_t* steps = steps_.data();
  uint64_t* parts = parts_.data();
  uint64_t* marks = marks_.data();
  int32_t* countSteps = kCounted ? countSteps_.data() : nullptr;
  int32_t* countParts = kCounted ? countParts_.data() : nullptr;
  // The marks of one word are gathered in a register while they come (a sub-scanline's stretches come left
  // to right): setting each in memory would wait for the last change of its word.
  // The words that got marks are kept too (a bit each for the first 64, one flag for the rest), so that the
  // sweep skips the empty ones.
  size_t markWord = 0;
  uint64_t markBits = 0, markedWords = 0;
  bool markedPast64 = false;
  auto flushMarks = [&] {
    marks[markWord] |= markBits;
    if (markWord < 64) {
      markedWords |= uint64_t{1} << markWord;
    } else {
      markedPast64 = true;
    }
  };
  auto mark = [&](int32_t c) {
    const size_t w = static_cast<size_t>(c) >> 6;
    if (w != markWord) {
      flushMarks();
      markWord = w;
      markBits = 0;
    }
    markBits |= uint64_t{1} << (c & 63);
  };
  // Each end of a stretch changes the colour of its samples from its sub-pixel column x on: in its pixel
  // column by the samples from x to the column's end, and in every column after it by all of them. The
  // changes at one x (a stretch and the next one of its sub-scanline) are added up first; the sums are the
  // same whatever the order of the additions, and there is no branch on where an end falls.
  auto change = [&](int32_t x, uint64_t colour, int32_t samples) {
    const int32_t c = (x >> shift) - first, rest = aa - (x & m);
    steps[c] += colour << shift;
    parts[c] += colour * static_cast<uint64_t>(rest);
    if constexpr (kCounted) {
      countSteps[c] += samples * aa;
      countParts[c] += samples * rest;
    }
    mark(c);
  };
  // Lanes never carry in the end: a column's sum is at most 256 samples of 255 (a lane may wrap on the way,
  // and wrap back, as the additions are exact modulo 2^64).
  // A repeated stretch counts once more for each repeat of it (its changes times the number of
  // sub-scanlines that painted it: the same sums).
  auto addChanges = [&](auto repeats) {
    int32_t x = stretches_[0].x0;  // the change being added up
    uint64_t colour = 0;
    int32_t samples = 0;
    int32_t repeated = 0;  // the repeats of the stretches from entry i on
    for (uint32_t i = 0; i < stretchesUsed_; i++) {
      const Stretch& st = stretches_[i];
      uint64_t solid = st.solid;
      int32_t weight = 1;
      if constexpr (decltype(repeats)::value) {
        repeated += st.repeatChange;
        if (st.depth == 0) continue;
        weight += repeated;
        solid *= static_cast<uint64_t>(weight);
      }
      if (st.x0 != x) {
        change(x, colour, samples);
        x = st.x0;
        colour = 0;
        samples = 0;
      }
      change(x, colour + solid, samples + weight);
      x = st.x1;
      colour = 0 - solid;
      samples = -weight;
    }
    change(x, colour, samples);
  };
  if (stretchesUsed_ > 0) {
    if (repeated_) {
      addChanges(std::true_type{});
    } else {
      addChanges(std::false_type{});
    }
  }
  flushMarks();
  // Between two marked columns the sum stays that of whole columns.
  uint64_t level = 0;
  int32_t covered = 0;  // whole-column samples, for a counted sweep
  int32_t from = 0;     // the first column not yet given out
  const size_t words = (static_cast<size_t>(last - first) >> 6) + 1;
  for (size_t w = 0; w < words; w++) {
    if (w < 64) {
      // The next word that got marks.
      const uint64_t ahead = markedWords >> w;
      if (ahead == 0) {
        if (!markedPast64) break;
        w = 63;
        continue;
      }
      w += static_cast<size_t>(__builtin_ctzll(ahead));
      if (w >= words) break;
    }
    while (uint64_t bits = marks[w]) {
      const int32_t c = static_cast<int32_t>(w * 64) + __builtin_ctzll(bits);
      marks[w] = bits & (bits - 1);
      if ((level != 0 || covered != 0) && from < c) span(first + from, first + c, level);
      const uint64_t sum = level + parts[c];
      level += steps[c];
      steps[c] = parts[c] = 0;
      bool given = sum != 0;
      if constexpr (kCounted) {
        given = given || covered + countParts[c] != 0;
        covered += countSteps[c];
        countSteps[c] = countParts[c] = 0;
      }
      if (given) pixel(first + c, sum);
      from = c + 1;
    }
  }
}

}  // namespace coreplayer
