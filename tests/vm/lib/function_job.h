// A safepoint job that runs a function, for the tests of threads that take part in safepoints.
#pragma once

#include <functional>
#include <utility>

#include "vm/lib/safepoint.h"

namespace korvex::testing {

class FunctionJob : public SafepointJob {
 public:
  explicit FunctionJob(std::function<void()> f) : f_(std::move(f)) {}
  void run() override { f_(); }

 private:
  std::function<void()> f_;
};

}  // namespace korvex::testing
