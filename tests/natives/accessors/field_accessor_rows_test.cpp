// The one-member natives of the platform library (field reads and writes, forwards with a fixed argument,
// the inert automation members), checked against the natives the running system links: every row names a
// declared native, and the rows still on their generated fallback are exactly the deferred ones, which wait
// for the native objects of subsystems not built yet. Writing a row moves it out of the deferred list.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scripts_platform/scripts_platform_fallbacks.h"

namespace {

// One class's rows: "g" getters, "s" setters, "gs" both, "m" methods (a static member is named as a
// method or accessor of the class, as the declarations list it).
struct ClassRows {
  const char* cls;
  const char* kind;
  const char* members;
};

const ClassRows kRows[] = {
    // Events
    {"Event", "g", "bubbles cancelable eventPhase"},
    {"Event", "m", "stopPropagation stopImmediatePropagation preventDefault isDefaultPrevented"},
    {"MouseEvent", "gs", "localX localY movementX movementY"},
    {"KeyboardEvent", "gs", "charCode ctrlKey altKey shiftKey commandKey"},
    {"TouchEvent", "gs", "localX localY"},
    {"GestureEvent", "gs", "localX localY"},
    {"PressAndTapGestureEvent", "gs", "tapLocalX tapLocalY"},
    // User interface and media
    {"MouseCursorData", "gs", "data hotSpot frameRate"},
    {"SoundTransform", "gs", "volume leftToLeft leftToRight rightToRight rightToLeft"},
    {"Sound", "g", "bytesLoaded bytesTotal"},
    // Geometry wrappers
    {"Transform", "m", "getRelativeMatrix3D"},
    {"Matrix3D", "m", "decompose transformVector deltaTransformVector interpolate"},
    {"Utils3D", "m", "projectVector pointTowards"},
    {"PerspectiveProjection", "m", "toMatrix3D"},
    // Filters
    {"BevelFilter", "gs", "highlightColor highlightAlpha"},
    // Shaders
    {"Shader", "gs", "data"},
    {"ShaderParameter", "gs", "value"},
    {"ShaderParameter", "g", "type index"},
    {"ShaderInput", "g", "input channels index"},
    {"ShaderInput", "gs", "width height"},
    {"ShaderJob", "gs", "shader target width height"},
    {"ShaderJob", "g", "progress"},
    // Text engine
    {"ContentElement", "g", "textBlock elementFormat groupElement rawText text"},
    {"ContentElement", "gs", "eventMirror"},
    {"TabStop", "g", "position decimalAlignmentToken"},
    {"TextBlock", "gs", "applyNonLinearFontScaling baselineFontDescription"},
    {"TextBlock", "g", "baselineFontSize content firstLine lastLine textLineCreationResult bidiLevel"},
    {"TextBlock", "m", "getTextJustifier getTabStops getTextLineAtCharIndex releaseLines"},
    {"TextJustifier", "g", "locale"},
    {"SpaceJustifier", "gs", "letterSpacing"},
    {"SpaceJustifier", "g", "minimumSpacing optimumSpacing maximumSpacing"},
    {"EastAsianJustifier", "gs", "composeTrailingIdeographicSpaces"},
    {"TextLineMirrorRegion", "g", "textLine nextRegion previousRegion mirror bounds element"},
    {"GraphicElement", "g", "graphic elementHeight elementWidth"},
    {"GroupElement", "g", "elementCount"},
    {"TextElement", "m", "replaceText"},
    {"TextLine", "g", "textBlock nextLine previousLine validity mirrorRegions"},
    // Display objects
    {"DisplayObject", "gs",
     "x y z rotation rotationX rotationY rotationZ width height scaleX scaleY scaleZ alpha visible"},
    {"DisplayObject", "g", "metaData"},
    {"InteractiveObject", "g", "mouseEnabled needsSoftKeyboard"},
    {"InteractiveObject", "gs", "doubleClickEnabled softKeyboardInputAreaOfInterest"},
    {"DisplayObjectContainer", "g", "mouseChildren"},
    {"SimpleButton", "m", "_updateButton"},
    {"SimpleButton", "s", "useHandCursor enabled trackAsMenu"},
    {"SimpleButton", "gs", "upState overState downState hitTestState"},
    {"MovieClip", "s", "trackAsMenu"},
    {"MovieClip", "m", "gotoAndPlay gotoAndStop"},
    {"FrameLabel", "g", "name frame"},
    {"ScreenMode", "g", "width height refreshRate colorDepth"},
    {"Screen", "g", "bounds visibleBounds mode colorDepth"},
    {"Stage3D", "g", "context3D"},
    // Classic text
    {"TextField", "gs", "multiline wordWrap displayAsPassword embedFonts border background selectable"},
    {"TextField", "s", "text htmlText"},
    // Globalization
    {"CurrencyFormatter", "g",
     "currencyISOCode currencySymbol lastOperationStatus requestedLocaleIDName actualLocaleIDName"},
    {"CurrencyFormatter", "gs",
     "decimalSeparator groupingSeparator negativeCurrencyFormat positiveCurrencyFormat fractionalDigits "
     "useGrouping groupingPattern digitsType negativeSymbol leadingZero trailingZeros"},
    {"CurrencyFormatter", "m", "formatImplementation"},
    {"NumberFormatter", "g", "lastOperationStatus requestedLocaleIDName actualLocaleIDName"},
    {"NumberFormatter", "gs",
     "decimalSeparator groupingSeparator negativeNumberFormat fractionalDigits useGrouping groupingPattern "
     "digitsType negativeSymbol leadingZero trailingZeros"},
    {"NumberFormatter", "m", "formatNumber"},
    // Networking, storage, workers and extensions
    {"NetConnection", "gs", "defaultObjectEncoding"},
    {"NetConnection", "g", "client"},
    {"NetStream", "g", "client"},
    {"SharedObject", "gs", "defaultObjectEncoding"},
    {"SharedObject", "g", "client data"},
    {"Socket", "m", "internalConnect"},
    {"SecureSocket", "m", "getConnectionResultSet getConnectionResult"},
    {"URLStream", "g", "diskCacheEnabled"},
    {"FileReference", "m", "_ensureIsRootPlayer"},
    {"Worker", "g", "isPrimordial"},
    {"SQLConnection", "g", "connected"},
    {"SQLConnection", "m", "registerUpdateNotification"},
    {"SQLStatement", "g", "sqlConnection itemClass prepared"},
    {"SQLStatement", "m", "isSQLComplete isExecuting"},
    {"Context3D", "gs", "enableErrorChecking"},
    {"TextureBase", "m", "dispose"},
    {"ExtensionContext", "m", "_disposed getActionScriptData setActionScriptData"},
    {"NativeApplication", "m", "copy cut paste clear selectAll"},
    // Automation
    {"ActionGenerator", "m", "generateActions"},
    {"StageCapture", "m", "capture cancel captureBitmapData"},
    {"StageCapture", "gs", "fileNameBase clipRect captureSource capturePTS"},
};

std::vector<std::string> rowNames() {
  std::vector<std::string> names;
  for (const ClassRows& row : kRows) {
    std::istringstream members(row.members);
    std::string member;
    while (members >> member) {
      const std::string prefix = std::string(row.cls) + ".";
      if (std::strcmp(row.kind, "m") == 0) names.push_back(prefix + member);
      if (std::strchr(row.kind, 'g')) names.push_back(prefix + "get " + member);
      if (std::strchr(row.kind, 's')) names.push_back(prefix + "set " + member);
    }
  }
  return names;
}

// The declared natives by member name; a static member is listed under its class's name as well.
const scripts_platform::NativeAddress* findNative(const std::string& name) {
  for (uint32_t i = 0; i < scripts_platform::kNativeAddressCount; i++) {
    const scripts_platform::NativeAddress& n = scripts_platform::nativeAddresses[i];
    if (name == n.member) return &n;
  }
  return nullptr;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "  " + n + "\n";
  return out;
}

TEST(FieldAccessorRows, EveryRowNamesADeclaredNative) {
  std::vector<std::string> missing;
  for (const std::string& name : rowNames())
    if (!findNative(name)) missing.push_back(name);
  EXPECT_TRUE(missing.empty()) << "rows that name no declared native:\n" << joined(missing);
}

TEST(FieldAccessorRows, TheFallbackMarkerTellsAWrittenNativeFromAFallback) {
  const scripts_platform::NativeAddress* written = findNative("Event.get bubbles");
  ASSERT_NE(written, nullptr);
  EXPECT_FALSE(scripts_platform::isNativeFallback(written->address));
  // One of the deferred rows below, not written yet.
  const scripts_platform::NativeAddress* fallback = findNative("SQLStatement.isSQLComplete");
  ASSERT_NE(fallback, nullptr);
  EXPECT_TRUE(scripts_platform::isNativeFallback(fallback->address));
}

const std::vector<std::string> kDeferred = {
    // the 3D geometry natives
    // SQL (22)
    "SQLConnection.get connected",    "SQLConnection.registerUpdateNotification",
    "SQLStatement.get sqlConnection", "SQLStatement.get itemClass",
    "SQLStatement.get prepared",      "SQLStatement.isSQLComplete",
    "SQLStatement.isExecuting",
};

// The rows that stay on their fallback until their subsystem's native objects exist: listed here so that
// they stay visible, and so that a row written (or lost) shows up as a difference.
TEST(FieldAccessorRows, TheRowsStillOnTheirFallbackAreTheDeferredOnes) {
  std::vector<std::string> onFallback;
  for (const std::string& name : rowNames()) {
    const scripts_platform::NativeAddress* n = findNative(name);
    if (n && scripts_platform::isNativeFallback(n->address)) onFallback.push_back(name);
  }
  std::cout << "field-accessor rows still on their fallback (" << onFallback.size() << "):\n"
            << joined(onFallback);
  const std::set<std::string> deferred(kDeferred.begin(), kDeferred.end());
  std::vector<std::string> unexpected;
  for (const std::string& name : onFallback)
    if (!deferred.count(name)) unexpected.push_back(name);
  std::vector<std::string> writtenSince;
  const std::set<std::string> found(onFallback.begin(), onFallback.end());
  for (const std::string& name : kDeferred)
    if (!found.count(name)) writtenSince.push_back(name);
  EXPECT_TRUE(unexpected.empty()) << "rows on their fallback that are not deferred:\n" << joined(unexpected);
  EXPECT_TRUE(writtenSince.empty()) << "deferred rows now written (take them off the list):\n"
                                    << joined(writtenSince);
}

}  // namespace
