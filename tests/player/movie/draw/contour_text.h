// Read-back outputs as text, for tests: "S rule,width" per style marker, then "M x,y", "L x,y" and
// "C cx,cy x,y" per command, in the order of the point list.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "player/movie/draw/contour_builder.h"

namespace coreplayer {

inline std::string contourText(const ContourOutputs& out) {
  std::string text;
  uint32_t p = 0;
  auto point = [&] {
    SPOINT q = out.points[p++];
    return std::to_string(q.x) + "," + std::to_string(q.y);
  };
  uint32_t c = 0;
  while (p < out.points.count()) {
    if (out.points[p].x == ContourOutputs::kStyleMarker) {
      p++;
      text += (text.empty() ? "S " : " S ") + point();
      continue;
    }
    if (c >= out.commands.count()) {
      ADD_FAILURE() << "more points than commands";
      break;
    }
    int32_t command = out.commands[c++];
    text += command == ContourOutputs::kMoveTo ? " M " : command == ContourOutputs::kLineTo ? " L " : " C ";
    if (command == ContourOutputs::kCurveTo) text += point() + " ";
    text += point();
  }
  EXPECT_EQ(c, out.commands.count());
  return text;
}

}  // namespace coreplayer
