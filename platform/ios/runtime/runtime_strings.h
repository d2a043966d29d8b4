// The runtime's own user-interface texts (the words of the text fields' editing menu): the XML resource
// "ContentUIText.xml" of the runtime's resource bundle, read once into a name-to-text table. Its form:
//   <asf><str name="EDIT__CUT"><val>Cut</val></str>...</asf>
// (the last "val" with text of a "str" wins). One object per process, made on first use and deleted with the
// runtime (a `runtime::Deleteable`).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ios/runtime/application_runtime.h"

namespace coreplayer {
class CorePlayer;
}

namespace ios {

class RuntimeStrings : public runtime::Deleteable {
 public:
  // The process's object; the first call's player reads the file.
  static RuntimeStrings& instance(coreplayer::CorePlayer* player);
  ~RuntimeStrings() override;

  // The text under `name`; empty when there is none. The first call reads the file; while it is missing or
  // does not parse, every call tries again.
  const std::string& lookup(const std::string& name);

  // The table of a file's bytes (its byte-order mark read: UTF-16 either way, UTF-8 with or without one);
  // false, with the table left empty, when the text is no well-formed document.
  static bool parseTable(const std::vector<uint8_t>& bytes, int32_t contentVersion,
                         std::map<std::string, std::string>* table);

 private:
  explicit RuntimeStrings(coreplayer::CorePlayer* player) : player_(player) {}
  void load();

  coreplayer::CorePlayer* player_;
  bool loaded_ = false;
  std::map<std::string, std::string> table_;
};

}  // namespace ios
