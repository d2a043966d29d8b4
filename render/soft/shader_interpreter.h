// The software pixel-shader interpreter: runs a validated program over rows of output pixels four lanes at a
// time. Every register holds one 32-bit cell per lane (read as float or integer by the instruction), each
// instruction runs over all active lanes before the next, and conditionals run the lanes one after the
// other so that each lane takes its own branch. Texture sampling and output writing are left to a
// ShaderPixelIo, which owns the pixel formats; this file owns the registers, slots and control flow.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/soft/shader_program.h"

namespace coreplayer {

// One texture, stream or output buffer. format: bits 0-3 component type (0 8-bit, 1 16-bit, 2 float),
// bits 4-7 component count, bits 8-31 the signed row distance in bytes (negative for bottom-up buffers).
struct ShaderTextureDescriptor {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t format = 0;
  uint8_t* data = nullptr;  // null ends the list of active slots
};

struct ShaderCoordinateSlot {
  enum : int32_t { kCoordsInUse = 1, kStream = 2, kFixedCursor = 4, kStreamCursor = 8 };
  float x[4] = {};
  float y[4] = {};
  float rowStartX[4] = {};
  float rowStartY[4] = {};
  float a = 0, b = 0, c = 0, d = 0;  // per-pixel step (a, b), per-row step (c, d)
  float groupStepX = 0, groupStepY = 0;
  float offsetX = -0.5f, offsetY = -0.5f;
  uint8_t* data = nullptr;
  int32_t pixelStep = 0;
  int32_t rowAdvance = 0;
  int32_t flags = 0;
};

class ShaderInterpreter;

// Sampling (opcode 132) and output (opcode 135). sample returns false to end the current row.
class ShaderPixelIo {
 public:
  virtual ~ShaderPixelIo() = default;
  virtual bool sample(ShaderInterpreter& shader, const ShaderInstruction& in) = 0;
  virtual void output(ShaderInterpreter& shader, const ShaderInstruction& in) = 0;
};

class ShaderInterpreter {
 public:
  static constexpr int kSlots = 16;

  struct alignas(16) Register {
    uint32_t lane[4];
  };
  // Called instead of interpreting when installed for the current lane count.
  using RowRoutine = void (*)(ShaderInterpreter& shader);

  // An invalid (empty) program leaves the instance without one: run does nothing.
  ShaderInterpreter(ShaderProgram program, const ShaderTextureDescriptor descriptors[kSlots]);
  ShaderInterpreter(const ShaderInterpreter&) = delete;
  ShaderInterpreter& operator=(const ShaderInterpreter&) = delete;

  // Runs `rows` rows of `width` pixels with `lanes` (1 to 4) lanes per group.
  void run(int32_t width, int32_t rows, int32_t lanes);

  bool hasProgram() const { return program_.valid(); }
  ShaderTextureDescriptor& descriptor(int i) { return descriptors_[i]; }
  ShaderCoordinateSlot& slot(int i) { return slots_[i]; }
  int32_t activeSlots() const { return activeSlots_; }
  int32_t registerCount() const { return program_.registerCount; }
  Register& reg(int32_t r) { return registers_[size_t(r)]; }
  float regFloat(int32_t r, int lane) const;
  int32_t regInt(int32_t r, int lane) const { return int32_t(registers_[size_t(r)].lane[lane]); }
  // Lanes [first, end) the current instruction applies to.
  int32_t firstLane() const { return first_; }
  int32_t endLane() const { return end_; }
  int32_t laneCount() const { return lanes_; }
  int32_t rowWidth() const { return width_; }
  int32_t pixelsDone() const { return pixelsDone_; }

  void setPixelIo(ShaderPixelIo* io) { io_ = io; }
  void setRowRoutine(int lanes, RowRoutine r) { rowRoutines_[lanes - 1] = r; }
  // Shared with the thread that started the job: a non-zero cancel stops before the next row, and the
  // counter goes up by one per row.
  void setCancelFlag(const std::atomic<uint8_t>* cancel) { cancel_ = cancel; }
  void setProgressCounter(std::atomic<uint32_t>* progress) { progress_ = progress; }

  // For a set of instances made for bands: instance `index` (null above 15) after copying the coordinate
  // slots and descriptors of instance 0 into it.
  static ShaderInterpreter* cloneStateForBand(ShaderInterpreter* const* instances, int index);

 private:
  void runRow();
  // Runs the body once; false ends the row.
  bool execute();
  bool executeConditional(const ShaderInstruction& in, size_t* pc);
  void nextGroup();
  void endOfRow();
  void resetConditionals();
  void recomputeSkip();

  struct ConditionalEntry {
    uint32_t skip;
  };

  ShaderProgram program_;
  std::vector<Register> registers_;
  ShaderTextureDescriptor descriptors_[kSlots];
  ShaderCoordinateSlot slots_[kSlots];
  int32_t activeSlots_ = kSlots;
  int32_t width_ = 0;
  int32_t rows_ = 0;
  int32_t pixelsDone_ = 0;
  int32_t first_ = 0;
  int32_t end_ = 0;
  int32_t lanes_ = 0;
  bool skip_ = false;
  int32_t conditionalLane_ = 0;  // the lane a conditional is being run for
  size_t conditionalBegin_ = 0;  // instruction index of the outermost begin
  std::vector<ConditionalEntry> conditionals_;
  int32_t conditionalCapacity_ = 0;
  const std::atomic<uint8_t>* cancel_ = nullptr;
  std::atomic<uint32_t>* progress_ = nullptr;
  ShaderPixelIo* io_ = nullptr;
  RowRoutine rowRoutines_[4] = {};
};

// size bytes aligned to `alignment` (a power of two) with the raw block kept just before; null when the
// system has no memory. alignedFree ignores null.
void* alignedAlloc(size_t alignment, size_t size);
void alignedFree(void* p);

}  // namespace coreplayer
