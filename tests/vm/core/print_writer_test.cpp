#include "vm/core/print_writer.h"

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "vm/core/multiname.h"

namespace korvex::testing {
namespace {

class PrintWriterTest : public CoreTest {};

TEST_F(PrintWriterTest, WritesValues) {
  StringBuffer b(core.get());
  b.writeString(nullptr).writeChar(' ').writeAtom(kNullObjectAtom).writeChar(' ').writeAtom(kUndefinedAtom);
  b.writeChar(' ').writeAtom(kTrueAtom).writeChar(' ').writeAtom(intToAtom(-42)).writeChar(' ');
  b.writeAtom(core->doubleToAtom(0.5)).writeChar(' ').writeAtom(latin1("s")->toAtom()).writeChar(0);
  EXPECT_STREQ(b.c_str(), "(null) null undefined true -42 0.5 \"s\"");
}

TEST_F(PrintWriterTest, WritesNumbersAndCodePoints) {
  StringBuffer b(core.get());
  b.writeHex(0).writeChar(',').writeHex(0xBEEF).writeChar(',').writeHexDigits(0xA, 1).writeHexDigits(0x5, 2);
  b.writeChar(',').writeHexDigits(0xAB, 4).writeChar(',').writeUint(4294967295u).writeChar(',');
  b.writeCodePoint(0xE9).writeCodePoint(0x20AC).writeCodePoint(0x1F600);
  EXPECT_STREQ(b.c_str(), "0,beef,A05,00AB,4294967295,\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(text(b.toString()), b.c_str());
}

TEST_F(PrintWriterTest, WritesFormattedAndNames) {
  StringBuffer b(core.get());
  b.writeFormatted("%1 and %2%3!", latin1("a"), nullptr, latin1("c"));
  b.writeChar(' ').writeNamespace(nullptr).writeChar(' ').writeNamespaceSet(nullptr).writeChar(' ');
  Namespace* ns =
      Namespace::create(gc.get(), kUndefinedAtom, core->internStringLatin1("a.b"), kPublicNamespace, 0);
  b.writeMultiname(Multiname(ns, core->internStringLatin1("x")));
  EXPECT_STREQ(b.c_str(), "a and c! null null a.b::x");
}

TEST_F(PrintWriterTest, NoStreamWritesNothing) {
  PrintWriter w(core.get(), nullptr);
  w.write("x").writeInt(5);  // must not crash
  SUCCEED();
}

}  // namespace
}  // namespace korvex::testing
