// Stand-ins for the native class types that the test library's [native] metadata names, so the generated
// manifest's sizeof expressions compile. Their sizes are arbitrary but distinct.
#pragma once

#include <cstdint>

namespace korvex {

class TestObject {
 public:
  uint64_t words[5];
};

class ProbeObject : public TestObject {
 public:
  uint64_t extra[3];
};

class ProbeClass {
 public:
  uint64_t words[9];
};

}  // namespace korvex
