// The XML dump of laid-out text lines (TextBlock.dump, TextLine.dump; text_line_dump.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

class TextLineObject;
class VexilString;

// A value in 1/2048 pixel as the dump prints it: an optional "-", the whole pixels, "." and exactly eleven
// digits of the (exact) fraction.
std::string formatDumpFixed(int32_t v);
// Appends the dump of a filled line ("<line>" with its elements and clusters) at the indentation depth.
void appendLineDump(TextLineObject* line, VexilString& out, int depth);

}  // namespace coreplayer
