// print: the arguments' texts joined by single spaces, then a line feed, on standard output;
// setTableGrowthLimit: the test hook of the atom tables' growth limit.
#include <cstdio>

#include "vm/core/avm_core.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/script_object.h"
#include "vm/lib/vm_string.h"
#include "vmrun_natives/vmrun_natives_natives.h"

void vmrun_natives::natives::global_print(korvex::ScriptObject* self, korvex::Atom* rest, uint32_t count) {
  korvex::AvmCore* core = self->core();
  std::string line;
  for (uint32_t i = 0; i < count; i++) {
    if (i) line += ' ';
    korvex::StringUtf8Buffer text(core->atomToString(rest[i]));
    line.append(text.c_str(), size_t(text.length()));
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void vmrun_natives::natives::global_setTableGrowthLimit(korvex::ScriptObject*, uint32_t words) {
  korvex::InlineHashtable::setMaxWordsForTesting(words);
}
