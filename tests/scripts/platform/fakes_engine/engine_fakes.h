// Fakes of the text engine's block and line natives, written from their interface's lists of accepted
// values and errors (a null String is TypeError 2007, a String outside the list ArgumentError 2008, a
// negative bidi level ArgumentError 2004). The formats, descriptions, justifiers, tab stops and content
// elements are the real natives (text_engine_classes). Every faked setter call goes to `calls` as
// "Class.property", so a test sees the order of the assignments. Objects the fakes have seen are held in
// `pinned` (a test roots it). The block natives keep what they are given (the content's tree learns its
// block); DoCreateTextLine makes a valid line of its block (or hands back the line to reuse).
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/scripts/platform/fakes_text/text_fakes.h"

namespace scripts_platform::fakes {

struct EngineObject {
  std::map<std::string, FormatValue> properties;
  bool locked = false;
};

// The arguments of the last DoCreateTextLine call.
struct LineRequest {
  double width = 0;
  bool fitSomething = false;
  const void* reused = nullptr;
  int count = 0;
};

struct EngineFakes {
  std::unordered_map<const void*, EngineObject> objects;
  std::vector<std::string> calls;
  LineRequest lines;
  static constexpr int kPins = 4096;
  void* pinned[kPins] = {};
  int pins = 0;
};

EngineFakes& engineFakes();
// Forgets every object. Call inside the player's entry.
void resetEngineFakes();

}  // namespace scripts_platform::fakes
