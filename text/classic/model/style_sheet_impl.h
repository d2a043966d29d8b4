// What a field asks of its attached style sheet: the format record of a named style. The script
// generations' sheet objects implement it (the HTML reader asks it for element and class styles).
#pragma once

#include <string>

namespace textclassic {

class TextFormatRecord;

class StyleSheetImpl {
 public:
  // The record of the style `name` (its ASCII letters lower-cased by the caller); null when the sheet has
  // no such style or it cannot be read.
  virtual const TextFormatRecord* getStyle(const std::string& name) = 0;

 protected:
  // Never deleted through this interface: the sheet objects are collected.
  ~StyleSheetImpl() = default;
};

}  // namespace textclassic
