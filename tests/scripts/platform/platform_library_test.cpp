// The platform library's block as the player loads it: the generator's layout against the VM's, the pinned
// class indices, the classes' names and base chains, API marks, constants, construction rules, and the
// not-implemented fallbacks of the members that are not written yet.
#include <cstdio>
#include <string>
#include <vector>

#include "scripts_platform/scripts_platform_natives.h"
#include "tests/scripts/platform/platform_world.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/library_layout.h"
#include "tests/support/silent_debugger.h"
#include "vm/core/api_versions.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"

namespace scripts_platform {
namespace testing {
namespace {

class PlatformLibraryTest : public PlatformWorld {};

struct PinnedClass {
  int32_t index;
  const char* name;
};

const PinnedClass kPinnedClasses[] = {
    {coreplayer::kStackOverflowErrorClass, "vexil.errors::StackOverflowError"},
    {coreplayer::kScriptTimeoutErrorClass, "vexil.errors::ScriptTimeoutError"},
    {coreplayer::kInvalidSWFErrorClass, "vexil.errors::InvalidSWFError"},
    {coreplayer::kClipboardClass, "vexil.desktop::Clipboard"},
    {coreplayer::kEventClass, "vexil.events::Event"},
    {coreplayer::kWorkerDomainClass, "vexil.system::WorkerDomain"},
    {coreplayer::kColorTransformClass, "vexil.geom::ColorTransform"},
    {coreplayer::kSecurityDomainClass, "vexil.system::SecurityDomain"},
    {coreplayer::kMatrixClass, "vexil.geom::Matrix"},
    {coreplayer::kPointClass, "vexil.geom::Point"},
    {coreplayer::kRectangleClass, "vexil.geom::Rectangle"},
    {coreplayer::kSecurityClass, "vexil.system::Security"},
    {coreplayer::kSecurityPrivilegeClass, "vexil.system::SecurityPrivilege"},
    {coreplayer::kSoundTransformClass, "vexil.media::SoundTransform"},
    {coreplayer::kURLRequestDefaultsClass, "vexil.net::URLRequestDefaults"},
    {coreplayer::kURLRequestHeaderClass, "vexil.net::URLRequestHeader"},
    {coreplayer::kNativeWindowInitOptionsClass, "vexil.display::NativeWindowInitOptions"},
    {coreplayer::kSQLErrorClass, "vexil.errors::SQLError"},
    {coreplayer::kSQLModeClass, "vexil.data::SQLMode"},
    {coreplayer::kSQLColumnNameStyleClass, "vexil.data::SQLColumnNameStyle"},
    {coreplayer::kSQLErrorOperationClass, "vexil.errors::SQLErrorOperation"},
    {coreplayer::kSQLResultClass, "vexil.data::SQLResult"},
    {coreplayer::kSQLSchemaResultClass, "vexil.data::SQLSchemaResult"},
    {coreplayer::kSQLColumnSchemaClass, "vexil.data::SQLColumnSchema"},
    {coreplayer::kNetStreamInfoClass, "vexil.net::NetStreamInfo"},
    {coreplayer::kNetStreamMulticastInfoClass, "vexil.net::NetStreamMulticastInfo"},
    {coreplayer::kCurrencyParseResultClass, "vexil.globalization::CurrencyParseResult"},
    {coreplayer::kNumberParseResultClass, "vexil.globalization::NumberParseResult"},
    {coreplayer::kProgram3DClass, "vexil.display3D::Program3D"},
    {coreplayer::kIndexBuffer3DClass, "vexil.display3D::IndexBuffer3D"},
    {coreplayer::kVertexBuffer3DClass, "vexil.display3D::VertexBuffer3D"},
    {coreplayer::kPermissionErrorClass, "vexil.errors::PermissionError"},
    {coreplayer::kBitmapDataClass, "vexil.display::BitmapData"},
    {coreplayer::kFileListEventClass, "vexil.events::FileListEvent"},
    {coreplayer::kStatusEventClass, "vexil.events::StatusEvent"},
    {coreplayer::kSyncEventClass, "vexil.events::SyncEvent"},
    {coreplayer::kGestureEventClass, "vexil.events::GestureEvent"},
    {coreplayer::kInvokeEventClass, "vexil.events::InvokeEvent"},
    {coreplayer::kSQLEventClass, "vexil.events::SQLEvent"},
    {coreplayer::kSQLUpdateEventClass, "vexil.events::SQLUpdateEvent"},
    {coreplayer::kThrottleEventClass, "vexil.events::ThrottleEvent"},
    {coreplayer::kSQLIndexSchemaClass, "vexil.data::SQLIndexSchema"},
    {coreplayer::kSQLTableSchemaClass, "vexil.data::SQLTableSchema"},
    {coreplayer::kSQLTriggerSchemaClass, "vexil.data::SQLTriggerSchema"},
    {coreplayer::kFileStreamClass, "vexil.filesystem::FileStream"},
    {coreplayer::kFileReferenceClass, "vexil.net::FileReference"},
    {coreplayer::kDisplayObjectClass, "vexil.display::DisplayObject"},
    {coreplayer::kWorkerClass, "vexil.system::Worker"},
    {coreplayer::kCameraClass, "vexil.media::Camera"},
    {coreplayer::kNativeMenuClass, "vexil.display::NativeMenu"},
    {coreplayer::kMicrophoneClass, "vexil.media::Microphone"},
    {coreplayer::kMessageChannelStateClass, "vexil.system::MessageChannelState"},
    {coreplayer::kMessageChannelClass, "vexil.system::MessageChannel"},
    {coreplayer::kFrameLabelClass, "vexil.display::FrameLabel"},
    {coreplayer::kNetConnectionClass, "vexil.net::NetConnection"},
    {coreplayer::kNetStreamClass, "vexil.net::NetStream"},
    {coreplayer::kSharedObjectClass, "vexil.net::SharedObject"},
    {coreplayer::kStageVideoClass, "vexil.media::StageVideo"},
    {coreplayer::kNativeWindowClass, "vexil.display::NativeWindow"},
    {coreplayer::kNativeApplicationClass, "vexil.desktop::NativeApplication"},
    {coreplayer::kNativeMenuItemClass, "vexil.display::NativeMenuItem"},
    {coreplayer::kScreenClass, "vexil.display::Screen"},
    {coreplayer::kContext3DClass, "vexil.display3D::Context3D"},
    {coreplayer::kFullScreenEventClass, "vexil.events::FullScreenEvent"},
    {coreplayer::kSQLViewSchemaClass, "vexil.data::SQLViewSchema"},
    {coreplayer::kFileClass, "vexil.filesystem::File"},
    {coreplayer::kBitmapClass, "vexil.display::Bitmap"},
    {coreplayer::kMorphShapeClass, "vexil.display::MorphShape"},
    {coreplayer::kShapeClass, "vexil.display::Shape"},
    {coreplayer::kStaticTextClass, "vexil.text::StaticText"},
    {coreplayer::kVideoClass, "vexil.media::Video"},
    {coreplayer::kTextureClass, "vexil.display3D.textures::Texture"},
    {coreplayer::kCubeTextureClass, "vexil.display3D.textures::CubeTexture"},
    {coreplayer::kRectangleTextureClass, "vexil.display3D.textures::RectangleTexture"},
    {coreplayer::kVideoTextureClass, "vexil.display3D.textures::VideoTexture"},
    {coreplayer::kUncaughtErrorEventClass, "vexil.events::UncaughtErrorEvent"},
    {coreplayer::kSQLErrorEventClass, "vexil.events::SQLErrorEvent"},
    {coreplayer::kSimpleButtonClass, "vexil.display::SimpleButton"},
    {coreplayer::kTextFieldClass, "vexil.text::TextField"},
    {coreplayer::kSpriteClass, "vexil.display::Sprite"},
    {coreplayer::kStageClass, "vexil.display::Stage"},
    {coreplayer::kMovieClipClass, "vexil.display::MovieClip"},
    {coreplayer::kStageTextImplClass, "vexil.text::StageTextImpl"},
};

TEST_F(PlatformLibraryTest, CountsBesideTheLibrarysOwnFigures) {
  std::printf(
      "platform library: %u classes (%u placeholders) in %u scripts; %u methods: %u native, %u compiled, "
      "%u bytecode, %u declaration only\n",
      ids::kClassCount, ids::kPlaceholderClassCount, ids::kScriptCount, ids::kMethodCount,
      ids::kNativeMethodCount, ids::kCompiledMethodCount, ids::kBytecodeMethodCount,
      ids::kDeclarationOnlyMethodCount);
  std::printf("the library's own figures: 523 classes, 5612 methods, 2281 native\n");
  EXPECT_EQ(ids::kNativeMethodCount + ids::kCompiledMethodCount + ids::kBytecodeMethodCount +
                ids::kDeclarationOnlyMethodCount,
            ids::kMethodCount);
  EXPECT_EQ(ids::kClassCount, uint32_t(coreplayer::kPlatformClassCount));
  EXPECT_EQ(ids::kBytecodeMethodCount, 0u) << "the block is compiled only";
}

TEST_F(PlatformLibraryTest, TheBlockIsParsedIntoThePlatformDomain) {
  ASSERT_NE(core->platformPool(), nullptr);
  EXPECT_EQ(core->platformPool()->origin(), &scripts_platform::record);
  EXPECT_EQ(core->platformPool()->classCount(), ids::kClassCount);
  EXPECT_EQ(core->platformPool()->scriptCount(), ids::kScriptCount);
}

TEST_F(PlatformLibraryTest, EveryTraitHasTheGeneratorsSlotOrDispatchId) {
  run([&] {
    EXPECT_GT(tarro::support::checkTraitLayout(core->platformPool(), toplevel, ids::kLayout), 1000);
  });
}

TEST_F(PlatformLibraryTest, EveryClassHasTheGeneratorsCounts) {
  run([&] {
    tarro::support::checkClassLayout(core->platformPool(), toplevel, ids::kClassLayout, ids::kClassCount);
  });
}

TEST_F(PlatformLibraryTest, EveryPlatformClassIndexAnswersTheClassOfItsName) {
  run([&] {
    for (const PinnedClass& pin : kPinnedClasses) {
      SCOPED_TRACE(pin.name);
      korvex::ClassClosure* c = toplevel->platformClass(pin.index);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(qualifiedName(c), pin.name);
    }
  });
}

TEST_F(PlatformLibraryTest, StageSitsOnTheDisplayChain) {
  run([&] {
    korvex::ClassClosure* stage = toplevel->platformClass(coreplayer::kStageClass);
    ASSERT_NE(stage, nullptr);
    std::vector<std::string> chain;
    for (korvex::Traits* t = stage->ivtable()->traits()->base(); t; t = t->base()) {
      std::string uri = text(t->ns()->uri()->toAtom());  // the uri without its version mark
      chain.push_back((uri.empty() ? "" : uri + "::") + text(t->name()->toAtom()));
    }
    EXPECT_EQ(chain, (std::vector<std::string>{
                         "vexil.display::DisplayObjectContainer", "vexil.display::InteractiveObject",
                         "vexil.display::DisplayObject", "vexil.events::EventDispatcher", "Object"}));
  });
}

// Every declared class can be created: its script's initialiser runs without error. The placeholders are
// defined by no script.
TEST_F(PlatformLibraryTest, EveryDeclaredClassCanBeCreated) {
  run([&] {
    korvex::PoolObject* pool = core->platformPool();
    int created = 0;
    for (int32_t i = 0; i < int32_t(ids::kClassCount); i++) {
      std::string name = text(pool->getClassTraits(uint32_t(i))->instanceTraits()->name()->toAtom());
      if (name.rfind("$reserved", 0) == 0) continue;
      SCOPED_TRACE(name);
      korvex::ClassClosure* c = nullptr;
      EXPECT_EQ(errorOf([&] { c = libraryClass(i); }), -1) << text(thrown);
      EXPECT_NE(c, nullptr);
      created++;
    }
    EXPECT_EQ(created, int32_t(ids::kClassCount - ids::kPlaceholderClassCount));
  });
}

// ---- API marks: a marked name is invisible to content below its API number and visible from it on

struct Marked {
  const char* owner;  // the class, qualified
  const char* name;   // a static member, or "" for the class itself
  int32_t api;
};

class ApiMarksTest : public PlatformWorld {};

TEST_F(ApiMarksTest, MarkedConstantsAppearAtTheirApiNumber) {
  const Marked cases[] = {
      {"vexil.events::Event", "CONTEXT3D_CREATE", 667},
      {"vexil.ui::Keyboard", "SEARCH", 669},
      {"vexil.ui::Keyboard", "PLAY_PAUSE", 719},
      {"vexil.ui::KeyLocation", "D_PAD", 669},
  };
  run([&] {
    for (const Marked& m : cases) {
      SCOPED_TRACE(std::string(m.owner) + "." + m.name);
      korvex::ClassClosure* c = classNamed(m.owner);
      ASSERT_NE(c, nullptr);
      int32_t earlier = below(m.api);
      ASSERT_GE(earlier, 660);
      EXPECT_FALSE(staticVisible(c, m.name, earlier)) << earlier;
      EXPECT_TRUE(staticVisible(c, m.name, m.api));
      EXPECT_TRUE(staticVisible(c, m.name, 738));
    }
    // An unmarked neighbour is unversioned: the newest content sees it.
    EXPECT_TRUE(staticVisible(classNamed("vexil.ui::Keyboard"), "ENTER", 738));
  });
}

TEST_F(ApiMarksTest, MarkedClassesAreNamedAtTheirApiNumber) {
  const Marked cases[] = {
      {"vexil.system::Worker", "", 682},
      {"vexil.events::TouchEvent", "", 667},  // marked as release 10.1
      {"vexil.text::TextInteractionMode", "", 670},
      {"vexil.text.ime::CompositionAttributeRange", "", 667},  // marked as release 10.1
      {"vexil.profiler::Telemetry", "", 678},
  };
  run([&] {
    for (const Marked& m : cases) {
      SCOPED_TRACE(m.owner);
      korvex::ClassClosure* c = classNamed(m.owner);
      ASSERT_NE(c, nullptr);
      korvex::Namespace* ns = c->ivtable()->traits()->ns();
      EXPECT_EQ(ns->apiVersion(), korvex::effectiveApiVersion(m.api - 660, core->apiSeries()));
      std::string uri = m.owner;
      uri = uri.substr(0, uri.find("::"));
      EXPECT_TRUE(asSeenFrom(uri.c_str(), m.api)->apiVersion() >= ns->apiVersion());
      EXPECT_LT(asSeenFrom(uri.c_str(), below(m.api))->apiVersion(), ns->apiVersion());
    }
  });
}

TEST_F(ApiMarksTest, AMemberMarkedWithTwoNumbersIsVisibleFromEither) {
  run([&] {
    korvex::ClassClosure* domain = classNamed("vexil.system::ApplicationDomain");
    ASSERT_NE(domain, nullptr);
    EXPECT_TRUE(instanceVisible(domain, "domainMemory", 662));
    EXPECT_TRUE(instanceVisible(domain, "domainMemory", 663));
    EXPECT_FALSE(instanceVisible(domain, "domainMemory", 661));
  });
}

// ---- constants and construction

TEST_F(PlatformLibraryTest, EnumerationConstantsReadTheirDeclaredValues) {
  struct Case {
    const char* owner;
    const char* name;
    const char* value;  // as text
  };
  const Case cases[] = {
      {"vexil.display::StageAlign", "TOP_LEFT", "TL"},
      {"vexil.display::NativeWindowResize", "NONE", ""},
      {"vexil.system::IMEConversionMode", "KOREAN", "KOREAN"},
      {"vexil.trace::Trace", "FILE", "1"},
      {"vexil.globalization::NationalDigitsType", "OSMANYA", "66720"},
      {"vexil.display::GraphicsPathCommand", "CUBIC_CURVE_TO", "6"},
      {"vexil.events::MouseEvent", "CLICK", "click"},
      {"vexil.ui::Keyboard", "STRING_UPARROW", "\xef\x9c\x80"},
  };
  run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.owner) + "." + c.name);
      korvex::ClassClosure* cls = classNamed(c.owner);
      ASSERT_NE(cls, nullptr);
      EXPECT_EQ(text(get(cls->toAtom(), c.name)), c.value);
    }
    // Trace.FILE is declared without a type: it holds an int.
    EXPECT_TRUE(korvex::isInteger(get(classNamed("vexil.trace::Trace")->toAtom(), "FILE")));
  });
}

TEST_F(PlatformLibraryTest, ConstantsCannotBeAssignedAndEnumerationsConstruct) {
  run([&] {
    korvex::ClassClosure* align = classNamed("vexil.display::StageAlign");
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(errorOf([&] { set(align->toAtom(), "TOP_LEFT", str("BR")); }), 1074);
    EXPECT_EQ(text(get(align->toAtom(), "TOP_LEFT")), "TL");
    Atom made = 0;
    EXPECT_EQ(errorOf([&] { made = construct(align); }), -1) << text(thrown);
    EXPECT_TRUE(align->isType(made));
  });
}

TEST_F(PlatformLibraryTest, ClassesOnlyNativesMakeCannotBeConstructed) {
  const char* cases[] = {
      "vexil.system::System",              // construct none
      "vexil.ui::Keyboard",                // construct none
      "vexil.display::Stage",              // construct native
      "vexil.display::Graphics",           // construct native
      "vexil.display::LoaderInfo",         // construct native
      "vexil.display3D::Context3D",        // construct native
      "vexil.display::DisplayObject",      // abstract
      "vexil.display::InteractiveObject",  // abstract
  };
  run([&] {
    for (const char* name : cases) {
      SCOPED_TRACE(name);
      korvex::ClassClosure* c = classNamed(name);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(errorOf([&] { construct(c); }), 2012);
    }
  });
}

// ---- a movie's block in a child domain of the platform's

class MovieBlockTest : public MovieWorld {};

TEST_F(MovieBlockTest, TheMoviesCodeFindsPlatformClassesByName) {
  run([&] {
    korvex::ClassClosure* align = movieClass("vexil.display.StageAlign");
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align, classNamed("vexil.display::StageAlign"));
    korvex::ClassClosure* box = movieClass("probe.Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(call(box->toAtom(), "alignClass"), align->toAtom());
  });
}

TEST_F(MovieBlockTest, AScriptClassOverARestrictedAbstractBaseCannotBeConstructed) {
  run([&] {
    korvex::ClassClosure* box = movieClass("probe.Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(errorOf([&] { construct(box); }), 2012);
  });
}

// ---- members that are not written yet

TEST_F(PlatformLibraryTest, MembersNotWrittenYetRaiseTheirNotImplementedError) {
  tarro::support::SilentDebugger debugger(core);  // the message texts are written out with one attached
  core->setDebugger(&debugger);
  run([&] {
    korvex::ClassClosure* store = classNamed("vexil.data::EncryptedLocalStore");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(errorOf([&] { get(store->toAtom(), "isSupported"); }), 1001) << text(thrown);
    EXPECT_NE(text(thrown).find("EncryptedLocalStore.get isSupported"), std::string::npos) << text(thrown);
    korvex::ClassClosure* configuration = classNamed("vexil.automation::Configuration");
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(errorOf([&] { get(configuration->toAtom(), "testAutomationConfiguration"); }), 1001);
    EXPECT_NE(text(thrown).find("Configuration.get testAutomationConfiguration"), std::string::npos)
        << text(thrown);
  });
  core->setDebugger(nullptr);
}

}  // namespace
}  // namespace testing

// A strong definition of one native replaces its weak fallback.
namespace natives {
double Telemetry_static_get_spanMarker(coreplayer::TelemetryClass*) {
  return 4096.0;
}
}  // namespace natives

namespace testing {
namespace {

TEST_F(PlatformLibraryTest, AWrittenNativeReplacesItsFallback) {
  run([&] {
    korvex::ClassClosure* telemetry = classNamed("vexil.profiler::Telemetry");
    ASSERT_NE(telemetry, nullptr);
    EXPECT_EQ(number(get(telemetry->toAtom(), "spanMarker")), 4096.0);
  });
}

}  // namespace

}  // namespace testing
}  // namespace scripts_platform
