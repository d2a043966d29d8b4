// Fuzzes the RegExp compile and match path with untrusted patterns and subjects: the input is a pattern,
// a NUL byte, a flag string, a NUL byte and the subject (missing parts are empty). Each expression is
// compiled through RegExpClass and run through exec, a global match, search, split and both replace forms'
// string path. Refused patterns, the step and depth budgets and script errors are all fine; a crash, a
// hang or a runaway allocation is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/support/library_world.h"
#include "vm/core/exceptions.h"
#include "vm/lib/array_object.h"
#include "vm/lib/regexp_object.h"
#include "vm/lib/vm_string.h"

namespace {

using namespace korvex;

// The next NUL-terminated part of the input.
String* part(AvmCore* core, const uint8_t*& p, const uint8_t* end) {
  const uint8_t* start = p;
  while (p < end && *p) p++;
  String* s = core->newStringUTF8(start, int32_t(p - start));
  if (p < end) p++;
  return s;
}

}  // namespace

// Pools and compiled patterns keep plain memory owned by collected objects, whose pages the leak checker
// does not scan: all of it would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lives for the whole process and is never torn down.
  static tarro::support::LibraryWorld& world = *new tarro::support::LibraryWorld(256 * 1024);
  static RegExpClass* regexpClass = RegExpClass::of(world.toplevel);
  world.keep[1] = regexpClass;
  if (size > 4096) return 0;
  AvmCore* core = world.core.get();
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  String* source = part(core, p, end);
  world.keep[2] = source;
  String* flags = part(core, p, end);
  world.keep[3] = flags;
  String* subject = part(core, p, end);
  world.keep[4] = subject;

  ExceptionFrame frame(core, ExceptionFrame::kHandle);
  try {
    RegExpObject* re = regexpClass->newRegExp(source, flags);
    world.keep[5] = re;
    re->exec(subject);
    re->exec(subject);
    re->match(subject);
    re->search(subject);
    re->split(subject, 0xFFFFFFFFu);
    re->split(subject, 3);
    re->replaceWithString(subject, core->newStringLatin1("[$1|$&|$`|$'|$$|$12]"));
    frame.endTry();
  } catch (const ScriptThrow&) {
    frame.beginCatch();
  }
  world.keep[5] = nullptr;
  return 0;
}
