// `UInt256`: positions on the group ring of 2^256 places (a SHA-256 digest read as a big-endian number), with
// arithmetic modulo 2^256, the shorter distance between two places, the clockwise comparison, and conversion
// to and from a fraction of the ring.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class UInt256 : public RefObject {
 public:
  UInt256() = default;
  UInt256(const UInt256& other) : RefObject() { assign(other); }
  UInt256& operator=(const UInt256&) = delete;

  void assign(const UInt256& other);
  void fromBytes(const uint8_t bytes[32]);
  void toBytes(uint8_t bytes[32]) const;
  uint32_t word(int i) const { return words_[i]; }

  static void add(const UInt256& a, const UInt256& b, UInt256* out);
  static void negate(const UInt256& a, UInt256* out);
  static void subtract(const UInt256& a, const UInt256& b, UInt256* out);
  static void halve(const UInt256& a, UInt256* out);
  static bool lessThan(const UInt256& a, const UInt256& b);
  static bool equals(const UInt256& a, const UInt256& b);
  static bool notEquals(const UInt256& a, const UInt256& b) { return !equals(a, b); }
  static bool isZero(const UInt256& a);
  // The shorter way round the ring between a and b.
  static void distance(const UInt256& a, const UInt256& b, UInt256* out);
  // Going clockwise from `origin`, a is not met before b: (a − origin) ≥ (b − origin).
  static bool isNotCloserClockwise(const UInt256& origin, const UInt256& a, const UInt256& b);

  double toFraction() const;
  void fromFraction(double x);
  void setZero();
  void setOne();
  void setHalf();
  void setMaximum();

 private:
  // Most significant first.
  uint32_t words_[8] = {};
};

}  // namespace rtmfp
