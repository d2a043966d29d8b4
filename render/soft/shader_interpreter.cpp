// Execution of shader programs (see shader_interpreter.h). Integer arithmetic wraps, integer division by 0
// gives 0 and by -1 the wrapped negation, so no program can trap; float arithmetic is IEEE single
// precision with the transcendental functions computed in double and narrowed. A row whose body never
// reaches a next-group instruction ends instead of spinning, and conditional state never outlives a row.
#include "render/soft/shader_interpreter.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/math_pow.h"

namespace coreplayer {

namespace {

float toF(uint32_t v) {
  return std::bit_cast<float>(v);
}
uint32_t fromF(float f) {
  return std::bit_cast<uint32_t>(f);
}
float narrow(double v) {
  return static_cast<float>(v);
}

// Round to nearest, ties to even; NaN and values outside the integer range give INT_MIN, the processor's
// own answer for a conversion it cannot make.
int32_t roundToInt(float f) {
  float r = std::nearbyint(f);
  if (!(r >= -2147483648.0f && r < 2147483648.0f)) return INT_MIN;
  return int32_t(r);
}

float floatOp(uint8_t op, float a, float b) {
  switch (op) {
    case 1:
      return a + b;
    case 2:
      return a - b;
    case 3:
      return a * b;
    case 4:
      return a / b;
    case 5:
      return a < b ? a : b;
    case 6:
      return a > b ? a : b;
    case 7:
      return a - b * std::floor(a / b);
    case 8:
      return narrow(korvex::mathPow(a, b));
    case 9:
      return a < b ? 0.0f : 1.0f;
    case 10:
      return narrow(std::atan2(double(a), double(b)));
    case 11:
      return std::fabs(b);
    case 12:
      return 1.0f / b;
    case 13:
      return narrow(std::sin(double(b)));
    case 14:
      return narrow(std::cos(double(b)));
    case 15:
      return narrow(std::tan(double(b)));
    case 16:
      return narrow(std::asin(double(b)));
    case 17:
      return narrow(std::acos(double(b)));
    case 18:
      return narrow(std::atan(double(b)));
    case 19:
      return b < 0 ? -1.0f : (b > 0 ? 1.0f : 0.0f);
    case 20:
      return std::sqrt(b);
    case 21:
      return 1.0f / std::sqrt(b);
    case 22:
      return narrow(std::exp(double(b)));
    case 23:
      return narrow(korvex::mathPow(2.0, b));
    case 24:
      return narrow(std::log(double(b)));
    case 25:
      return narrow(std::log(double(b))) / 0.6931472f;
    case 26:
      return std::floor(b);
    case 27:
      return std::ceil(b);
    default:
      return b - std::floor(b);  // 28
  }
}

uint32_t intOp(uint8_t op, uint32_t ua, uint32_t ub) {
  int32_t a = int32_t(ua), b = int32_t(ub);
  switch (op) {
    case 48:
      return ua + ub;
    case 49:
      return ua - ub;
    case 50:
      return ua * ub;
    case 51:
      if (b == 0) return 0;
      if (b == -1) return 0u - ua;  // INT_MIN / -1 stays INT_MIN instead of trapping
      return uint32_t(a / b);
    case 52:
      return ~ub;
    case 53:
      return ua | ub;
    case 54:
      return ua & ub;
    case 55:
      return ua ^ ub;
    case 56:
      return a == b;
    case 57:
      return a != b;
    case 58:
      return a < b;
    case 59:
      return a <= b;
    default:
      return fromF(float(b));  // 60
  }
}

}  // namespace

ShaderInterpreter::ShaderInterpreter(ShaderProgram program,
                                     const ShaderTextureDescriptor descriptors[kSlots]) {
  for (int i = 0; i < kSlots; i++) descriptors_[i] = descriptors ? descriptors[i] : ShaderTextureDescriptor{};
  if (program.valid()) {
    program_ = std::move(program);
    registers_.assign(size_t(program_.registerCount), Register{});
  }
}

float ShaderInterpreter::regFloat(int32_t r, int lane) const {
  return toF(registers_[size_t(r)].lane[lane]);
}

void ShaderInterpreter::run(int32_t width, int32_t rows, int32_t lanes) {
  if (!hasProgram() || lanes < 1 || lanes > 4) return;
  width_ = width;
  rows_ = rows;
  lanes_ = lanes;
  first_ = 0;
  end_ = lanes;
  activeSlots_ = kSlots;
  for (int i = 0; i < kSlots; i++) {
    const ShaderTextureDescriptor& t = descriptors_[i];
    ShaderCoordinateSlot& s = slots_[i];
    if (t.data == nullptr) {
      activeSlots_ = i;
      break;
    }
    s.groupStepX = 4 * s.a;
    s.groupStepY = 4 * s.b;
    s.data = t.data;
    if (i == 0 || (s.flags & ShaderCoordinateSlot::kStream)) {
      uint32_t type = t.format & 0xF, count = (t.format >> 4) & 0xF;
      int32_t size = type == 2 ? 4 : (type == 1 ? 2 : 1);
      int32_t rowDistance = int32_t(t.format) >> 8;
      int32_t pixel = int32_t(count) * size;
      s.rowAdvance = int32_t(int64_t{rowDistance} - int64_t{width} * pixel);
      s.pixelStep = (s.flags & ShaderCoordinateSlot::kFixedCursor) ? 0 : pixel;
    } else {
      s.pixelStep = s.rowAdvance = 0;
    }
  }
  for (const ShaderInstruction& in : program_.instructions) {
    if (&in != &program_.instructions[0] && in.opcode == kShaderConstant) {
      Register& r = registers_[size_t(in.d)];
      for (uint32_t& lane : r.lane) lane = uint32_t(in.e);
    }
  }
  for (int32_t row = 0; row < rows; row++) {
    if (cancel_ && cancel_->load(std::memory_order_relaxed) != 0) break;
    if (progress_) progress_->fetch_add(1, std::memory_order_relaxed);
    runRow();
  }
}

void ShaderInterpreter::runRow() {
  pixelsDone_ = 0;
  RowRoutine routine = rowRoutines_[lanes_ - 1];
  if (routine) {
    routine(*this);
  } else {
    while (pixelsDone_ < width_) {
      int32_t before = pixelsDone_;
      if (!execute()) break;
      // A body without a next-group instruction would repeat for ever.
      if (pixelsDone_ == before) break;
    }
  }
  resetConditionals();
  endOfRow();
}

void ShaderInterpreter::endOfRow() {
  for (int i = 0; i < activeSlots_; i++) {
    ShaderCoordinateSlot& s = slots_[i];
    bool stream = s.flags & ShaderCoordinateSlot::kStream;
    if (i == 0 || stream) s.data += s.rowAdvance;
    if (s.flags & ShaderCoordinateSlot::kCoordsInUse) {
      for (int l = 0; l < 4; l++) {
        if (!stream) {
          s.rowStartX[l] += 4 * s.c;
          s.rowStartY[l] += s.d;
          s.y[l] = s.rowStartY[l];
        } else {
          s.y[l] += 4 * s.d;
        }
        s.x[l] = s.rowStartX[l];
      }
    }
  }
}

void ShaderInterpreter::nextGroup() {
  pixelsDone_ += lanes_;
  for (int i = 0; i < activeSlots_; i++) {
    ShaderCoordinateSlot& s = slots_[i];
    if (s.flags & ShaderCoordinateSlot::kStreamCursor) s.data += ptrdiff_t{lanes_} * s.pixelStep;
    if (s.flags & ShaderCoordinateSlot::kCoordsInUse) {
      for (int l = 0; l < lanes_; l++) {
        s.x[l] += s.groupStepX;
        if (!(s.flags & ShaderCoordinateSlot::kStream)) s.y[l] += s.groupStepY;
      }
    }
  }
}

void ShaderInterpreter::resetConditionals() {
  conditionals_.clear();
  skip_ = false;
  conditionalLane_ = 0;
  first_ = 0;
  end_ = lanes_;
}

void ShaderInterpreter::recomputeSkip() {
  skip_ = false;
  for (const ConditionalEntry& e : conditionals_) skip_ = skip_ || e.skip != 0;
}

bool ShaderInterpreter::executeConditional(const ShaderInstruction& in, size_t* pc) {
  if (in.opcode == kShaderIf) {
    if (conditionals_.empty()) {
      // The first begin ever run sizes the stack; the loader bounded its declared depth.
      if (conditionalCapacity_ == 0) {
        conditionalCapacity_ = in.b;
        conditionals_.reserve(size_t(in.b));
      }
      first_ = conditionalLane_;
      end_ = conditionalLane_ + 1;
      if (conditionalLane_ == 0) conditionalBegin_ = *pc;
    }
    if (int32_t(conditionals_.size()) >= conditionalCapacity_) return false;
    conditionals_.push_back({registers_[size_t(in.d)].lane[first_] == 0 ? 1u : 0u});
    recomputeSkip();
    return true;
  }
  if (conditionals_.empty()) return true;  // the loader rejects this; ignore it all the same
  if (in.opcode == kShaderElse) {
    conditionals_.back().skip ^= 1;
    recomputeSkip();
    return true;
  }
  conditionals_.pop_back();
  recomputeSkip();
  if (conditionals_.empty()) {
    if (++conditionalLane_ < lanes_) {
      *pc = conditionalBegin_ - 1;  // run the whole conditional again for the next lane
    } else {
      conditionalLane_ = 0;
      first_ = 0;
      end_ = lanes_;
    }
  }
  return true;
}

bool ShaderInterpreter::execute() {
  const std::vector<ShaderInstruction>& code = program_.instructions;
  for (size_t pc = 1; pc < code.size(); pc++) {
    const ShaderInstruction& in = code[pc];
    uint8_t op = in.opcode;
    if (op == kShaderIf || op == kShaderElse || op == kShaderEndIf) {
      if (!executeConditional(in, &pc)) return false;
      continue;
    }
    if (op == kShaderNextGroup) {
      nextGroup();
      continue;
    }
    if (skip_) continue;
    bool known = op <= 33 || (op >= 48 && op <= 61) || (op >= kShaderSample && op <= kShaderSelect);
    if (!known) continue;
    if (op == kShaderSample) {
      if (in.slot >= kSlots || in.slot >= activeSlots_ || descriptors_[in.slot].data == nullptr) return false;
      ShaderCoordinateSlot& s = slots_[in.slot];
      if (s.flags & ShaderCoordinateSlot::kStream) s.flags |= ShaderCoordinateSlot::kStreamCursor;
      if (io_ && !io_->sample(*this, in)) return false;
      continue;
    }
    if (op == kShaderOutput) {
      if (io_) io_->output(*this, in);
      continue;
    }
    Register& d = registers_[size_t(in.d)];
    if (op == kShaderCoordX || op == kShaderCoordY) {
      ShaderCoordinateSlot& s = slots_[in.slot];
      s.flags |= ShaderCoordinateSlot::kCoordsInUse;
      for (int l = first_; l < end_; l++) d.lane[l] = fromF(op == kShaderCoordX ? s.x[l] : s.y[l]);
      continue;
    }
    // Operands are read before the destination is written, so a register may be both.
    const Register& b = registers_[size_t(in.b)];
    bool readsA = op == kShaderSelect || (op >= 1 && op <= 10) || (op >= 29 && op <= 32) ||
                  (op >= 48 && op <= 59 && op != 52);
    const Register& a = registers_[size_t(readsA ? in.a : in.b)];  // only registers the loader checked
    for (int l = first_; l < end_; l++) {
      uint32_t bv = b.lane[l], av = a.lane[l];
      uint32_t r;
      if (op == kShaderCopy) {
        r = bv;
      } else if (op <= 28) {
        r = fromF(floatOp(op, toF(av), toF(bv)));
      } else if (op <= 32) {
        float fa = toF(av), fb = toF(bv);
        r = op == 29 ? fa == fb : op == 30 ? fa != fb : op == 31 ? fa < fb : fa <= fb;
      } else if (op == kShaderFloatToInt) {
        r = uint32_t(roundToInt(toF(bv)));
      } else if (op == kShaderMask) {
        r = bv == 0 ? 0 : d.lane[l];
      } else if (op == kShaderSelect) {
        r = int32_t(bv) == 1 ? av : registers_[size_t(in.e)].lane[l];
      } else {
        r = intOp(op, av, bv);
      }
      d.lane[l] = r;
    }
  }
  return true;
}

ShaderInterpreter* ShaderInterpreter::cloneStateForBand(ShaderInterpreter* const* instances, int index) {
  if (index < 0 || index > 15) return nullptr;
  ShaderInterpreter* first = instances[0];
  if (index == 0) return first;
  ShaderInterpreter* target = instances[index];
  std::memcpy(target->slots_, first->slots_, sizeof slots_);
  std::memcpy(target->descriptors_, first->descriptors_, sizeof descriptors_);
  return target;
}

void* alignedAlloc(size_t alignment, size_t size) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  if (size > 0xFFFFFFFEu || size + alignment + 8 > 0xFFFFFFFEu) QZgc::abortTooLargeAllocation();
  auto* raw = static_cast<uint8_t*>(QZgc::systemAlloc(size + alignment + 8, 2));
  if (!raw) return nullptr;
  uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + 8 + alignment - 1) & ~uintptr_t(alignment - 1);
  std::memcpy(reinterpret_cast<void*>(p - 8), &raw, sizeof raw);
  return reinterpret_cast<void*>(p);
}

void alignedFree(void* p) {
  if (!p) return;
  void* raw;
  std::memcpy(&raw, static_cast<uint8_t*>(p) - 8, sizeof raw);
  QZgc::systemFree(raw);
}

}  // namespace coreplayer
