// TextFormat's natives through the movie's code: the unset properties, the conversions of the setters, the
// font name's cut, the refused alignment, the tab stops and the display codes.
#include <cmath>
#include <string>

#include "tests/text/classic/natives/text_world.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

class TextFormatTest : public TextWorld {};

TEST_F(TextFormatTest, AFreshFormatReadsNullEverywhereButDisplay) {
  const char* names[] = {"align",       "blockIndent", "bold",     "bullet",  "color",      "font",
                         "indent",      "italic",      "kerning",  "leading", "leftMargin", "letterSpacing",
                         "rightMargin", "size",        "tabStops", "target",  "underline",  "url"};
  run([&] {
    Atom f = newFormat();
    for (const char* n : names) EXPECT_TRUE(korvex::isNullOrUndefined(readOf(f, n))) << n;
    EXPECT_EQ(textOf(f, "display"), "block");
  });
}

TEST_F(TextFormatTest, SettersConvertAsTheTableSays) {
  run([&] {
    Atom f = newFormat();
    auto roundTrip = [&](const char* property, Atom value) {
      writeOf(f, property, value);
      Atom back = readOf(f, property);
      return korvex::isNull(back) ? std::string("null") : text(back);
    };
    EXPECT_EQ(roundTrip("size", num(12.5)), "12");
    EXPECT_EQ(roundTrip("size", num(13.5)), "14");
    EXPECT_EQ(roundTrip("size", str("12")), "12");
    EXPECT_EQ(roundTrip("size", korvex::kNullObjectAtom), "null");
    EXPECT_EQ(recordOf(f).size, 12) << "null clears the bit and keeps the value";
    EXPECT_EQ(roundTrip("leftMargin", num(std::nan(""))), "0");
    EXPECT_EQ(roundTrip("color", integer(-1)), "4294967295");
    EXPECT_EQ(roundTrip("bold", str("x")), "true");
    EXPECT_EQ(roundTrip("letterSpacing", num(1.25)), "1.25");
    EXPECT_EQ(roundTrip("url", str("http://a")), "http://a");
  });
}

TEST_F(TextFormatTest, AFontNameIsCutBeforeMarkupAndAfterSixtyFourUnits) {
  run([&] {
    Atom f = newFormat();
    writeOf(f, "font", str("Sans<b>"));
    EXPECT_EQ(textOf(f, "font"), "Sans");
    writeOf(f, "font", str(std::string(100, 'x').c_str()));
    EXPECT_EQ(textOf(f, "font"), std::string(64, 'x'));
    writeOf(f, "font", korvex::kNullObjectAtom);
    EXPECT_TRUE(korvex::isNull(readOf(f, "font")));
  });
}

TEST_F(TextFormatTest, AnAlignmentOutsideTheListIsRefusedAndTheOldOneStays) {
  run([&] {
    Atom f = newFormat();
    writeOf(f, "align", str("center"));
    EXPECT_EQ(writeErrorOf(f, "align", str("LEFT")), 2008);
    EXPECT_TRUE(isErrorOf(korvex::kArgumentErrorClassIndex));
    EXPECT_EQ(textOf(f, "align"), "center");
    writeOf(f, "align", str("justify"));
    EXPECT_EQ(recordOf(f).align, 3);
  });
}

TEST_F(TextFormatTest, AnEmptyTabStopListKeepsTheBitAndDropsTheStops) {
  run([&] {
    Atom f = newFormat();
    withCode([&] {
      korvex::ArrayObject* stops = korvex::ArrayClass::of(toplevel)->newArray();
      stops->setUintProperty(0, num(10.5));
      stops->setUintProperty(1, integer(40));
      set(f, "tabStops", stops->toAtom());
    });
    EXPECT_EQ(recordOf(f).tabStops, (std::vector<int32_t>{10, 40}));
    withCode([&] { set(f, "tabStops", korvex::ArrayClass::of(toplevel)->newArray()->toAtom()); });
    Atom back = readOf(f, "tabStops");
    ASSERT_FALSE(korvex::isNull(back));
    EXPECT_EQ(number(get(back, "length")), 0);
    EXPECT_TRUE(recordOf(f).tabStops.empty());
  });
}

TEST_F(TextFormatTest, DisplayStoresUnknownNamesAsNullAndRefusesNull) {
  run([&] {
    Atom f = newFormat();
    writeOf(f, "display", str("inline"));
    EXPECT_EQ(textOf(f, "display"), "inline");
    writeOf(f, "display", str("x"));
    EXPECT_TRUE(korvex::isNull(readOf(f, "display")));
    EXPECT_EQ(writeErrorOf(f, "display", korvex::kNullObjectAtom), 2007);
    EXPECT_TRUE(isErrorOf(korvex::kTypeErrorClassIndex));
  });
}

}  // namespace
}  // namespace natives_testing
