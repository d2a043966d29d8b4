// Node properties: the rare-field record's defaults and its setters, the blend-mode names, the script-VM
// flag of a timeline, a character's scaling grid, the legacy script flag properties with the button's
// track-as-menu default, and the timeline that owns a node's legacy scripts.
#include <cstring>
#include <functional>
#include <string>

#include "node_fixture.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/movie/bit_writer.h"

namespace coreplayer::testing {
namespace {

// A host that answers legacy property reads from a table and makes text objects for edit-text nodes. Made
// after the fixture's host on the same collector, it is the one the nodes find.
class LegacyPropertyHost : public FakeNodeHost {
 public:
  using FakeNodeHost::FakeNodeHost;
  bool readLegacyProperty(SObject*, const char* name, bool strictScope, uint64_t* value) override {
    reads.push_back(std::string(name) + (strictScope ? " strict" : " plain"));
    if (!hasProperty) return false;
    *value = propertyValue;
    return true;
  }
  NodeTextField* createEditText(SObject*) override { return textField; }

  bool hasProperty = false;
  uint64_t propertyValue = 2;  // undefined
  NodeTextField* textField = nullptr;
  std::vector<std::string> reads;
};

// The tag code of the button definitions that carry the track-as-menu flag.
constexpr uint16_t kDefineButton2 = 34;

// A stand-in for a timeline's legacy script object: the node code only asks whether there is one.
MovieClipScriptObject* const kLegacyObject = reinterpret_cast<MovieClipScriptObject*>(uintptr_t{0x1000});

class NodePropertiesTest : public NodeTest {
 protected:
  NodePropertiesTest() { legacy.main = &window; }
  ~NodePropertiesTest() override {
    for (ScriptThread* t : timelines) t->legacyObject = nullptr;
  }

  // A timeline of a movie of `version`, with or without a legacy script object.
  ScriptThread* timeline(uint32_t version, bool withLegacyObject) {
    ScriptThread* t = ScriptThread::create(gc(), &movieHost);
    t->rootMovie = movie(version);
    t->legacyObject = withLegacyObject ? kLegacyObject : nullptr;
    timelines.push_back(t);
    return t;
  }
  CharacterDef* character(uint32_t kind, uint16_t tagCode = 0) {
    defs.emplace_back(std::make_unique<CharacterDef>());
    CharacterDef* def = defs.back().get();
    def->init(movie(8), 1, kind, tagCode);
    return def;
  }

  LegacyPropertyHost legacy{env.gc()};
  std::vector<ScriptThread*> timelines;
  std::vector<std::unique_ptr<CharacterDef>> defs;
};

TEST_F(NodePropertiesTest, FreshRecordHoldsTheDefaults) {
  const uintptr_t word = SObject::createDefaultAux(gc());
  ASSERT_EQ(word & 1, 1u);
  ASSERT_NE(word, 1u);
  const auto* a = reinterpret_cast<const SObjectAuxiliaryData*>(word & ~uintptr_t{7});
  EXPECT_EQ(a->tabIndex, -1);
  EXPECT_EQ(a->colorTransform, ColorTransform::identity());
  EXPECT_EQ(a->scale9Grid.xmin, SRECT::kEmpty);
  EXPECT_TRUE(a->scale9Grid.isEmpty());
  EXPECT_EQ(a->blendMode, 1);
  EXPECT_EQ(a->auxFlags, 2u);
  EXPECT_EQ(a->clipDepth, 0);
  EXPECT_EQ(a->ratio, 0);
  EXPECT_EQ(a->lastVideoFrame, 0);
  EXPECT_EQ(a->maskPartner.get(), nullptr);
  EXPECT_EQ(a->cachedSurface, nullptr);
  EXPECT_EQ(a->drawing, nullptr);
  EXPECT_EQ(a->cacheAsBitmapMatrix, nullptr);
  EXPECT_EQ(a->attachedStream, nullptr);
}

// Each setter given the value a fresh node already has allocates nothing, except the two that store
// without comparing; given another value it takes a record of its own and reads back.
TEST_F(NodePropertiesTest, SettersAllocateOnlyForAChange) {
  int releases = 0;
  CountedResource resource(&releases);
  ColorTransform red;
  red.redAdd = 10;
  red.updateFlags();
  SRECT grid = {1, 2, 3, 4};
  const struct {
    const char* name;
    std::function<void(SObject*)> same;
    std::function<void(SObject*)> change;
    std::function<bool(const SObject*)> changed;
    bool sameAllocates;
  } cases[] = {
      {"tabIndex", [](SObject* n) { n->setTabIndex(-1); }, [](SObject* n) { n->setTabIndex(4); },
       [](const SObject* n) { return n->tabIndex() == 4; }, false},
      {"clipDepth", [](SObject* n) { n->setClipDepth(0); }, [](SObject* n) { n->setClipDepth(9); },
       [](const SObject* n) { return n->clipDepth() == 9; }, false},
      {"blendMode", [](SObject* n) { n->setBlendMode(1); }, [](SObject* n) { n->setBlendMode(3); },
       [](const SObject* n) { return n->blendMode() == 3; }, false},
      {"ratio", [](SObject* n) { n->setRatio(0); }, [](SObject* n) { n->setRatio(7); },
       [](const SObject* n) { return n->ratio() == 7; }, false},
      {"focusRect", [](SObject* n) { n->setFocusRect(-1); }, [](SObject* n) { n->setFocusRect(1); },
       [](const SObject* n) { return (n->auxFlags() & 3) == 1; }, false},
      {"scale9Grid", [](SObject* n) { n->setScale9Grid(SRECT::empty()); },
       [&](SObject* n) { n->setScale9Grid(grid); },
       [&](const SObject* n) { return SRECT::equalWithin(n->scale9Grid(), grid, 0); }, false},
      {"colorTransform", [](SObject* n) { n->setColorTransform(ColorTransform::identity()); },
       [&](SObject* n) { n->setColorTransform(red); },
       [&](const SObject* n) { return n->colorTransform() == red; }, false},
      {"blendShader", [](SObject* n) { n->setBlendShader(nullptr); },
       [&](SObject* n) { n->setBlendShader(&resource); },
       [&](const SObject* n) { return n->blendShader() == &resource; }, false},
      {"renderCache", [](SObject* n) { n->setRenderCache(nullptr); },
       [&](SObject* n) { n->setRenderCache(&resource); },
       [&](const SObject* n) { return n->ownedAux()->renderCache == &resource; }, false},
      {"attachedStream", [](SObject* n) { n->setAttachedStream(nullptr); },
       [&](SObject* n) { n->setAttachedStream(&resource); },
       [&](const SObject* n) { return n->attachedStream() == &resource; }, true},
      {"auxFlag3", [](SObject* n) { n->setAuxFlag3(false); }, [](SObject* n) { n->setAuxFlag3(true); },
       [](const SObject* n) { return n->auxFlags() & SObjectAuxiliaryData::kAuxFlag3; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SObject* n = node();
    c.same(n);
    EXPECT_EQ(n->ownsAux(), c.sameAllocates);
    SObject* m = node();
    c.change(m);
    EXPECT_TRUE(m->ownsAux());
    EXPECT_TRUE(c.changed(m));
    // The record is a fresh default one apart from the change.
    EXPECT_EQ(m->tabIndex() == -1, std::strcmp(c.name, "tabIndex") != 0);
    // Held resources are the test's: the record must not release them.
    if (SObjectAuxiliaryData* a = m->ownedAux())
      a->renderCache = a->blendShader = a->attachedStream = nullptr;
  }
  collect();
  EXPECT_EQ(releases, 0);
}

TEST_F(NodePropertiesTest, BlendModeNamesBothWays) {
  const char* const names[] = {"opaque",  "normal", "layer",      "multiply", "screen",
                               "lighten", "darken", "difference", "add",      "subtract",
                               "invert",  "alpha",  "erase",      "overlay",  "hardlight"};
  for (int mode = 0; mode < 15; mode++) {
    EXPECT_STREQ(blendModeName(mode), names[mode]);
    EXPECT_EQ(blendModeFromName(names[mode]), mode);
  }
  EXPECT_EQ(blendModeName(15), nullptr);  // the shader mode has no name
  EXPECT_EQ(blendModeName(-1), nullptr);
  EXPECT_EQ(blendModeFromName("shader"), -1);
  EXPECT_EQ(blendModeFromName("Multiply"), -1);
  EXPECT_EQ(blendModeFromName(nullptr), -1);

  // A node answers names for 1 to 14 only.
  SObject* n = node();
  const struct {
    uint8_t mode;
    const char* name;
  } nodeCases[] = {{0, nullptr}, {1, "normal"}, {3, "multiply"}, {14, "hardlight"}, {15, nullptr}};
  for (const auto& c : nodeCases) {
    n->setBlendMode(c.mode);
    if (c.name)
      EXPECT_STREQ(n->getBlendModeName(), c.name);
    else
      EXPECT_EQ(n->getBlendModeName(), nullptr) << int(c.mode);
  }
}

TEST_F(NodePropertiesTest, TimelineFlagFollowsItsMovie) {
  SObject* n = node();
  ScriptThread* legacyTimeline = timeline(8, false);
  ScriptThread* vmTimeline = timeline(10, false);
  vmTimeline->rootMovie->actionScript3 = true;
  n->setTimeline(vmTimeline);
  EXPECT_TRUE(n->flags & SObject::kVmTimeline);
  n->setTimeline(nullptr);
  EXPECT_EQ(n->timeline(), nullptr);
  EXPECT_TRUE(n->flags & SObject::kVmTimeline);  // a null timeline leaves the flag
  n->setTimeline(legacyTimeline);
  EXPECT_FALSE(n->flags & SObject::kVmTimeline);
}

TEST_F(NodePropertiesTest, ScalingGridOfACharacter) {
  BitWriter rect;
  rect.put(12, 5).putSigned(100, 12).putSigned(900, 12).putSigned(-40, 12).putSigned(700, 12);
  std::vector<uint8_t> data(4, 0);  // the grid record starts at file position 4
  data.insert(data.end(), rect.bytes().begin(), rect.bytes().end());

  const struct {
    const char* name;
    bool present;
    int32_t length;
    bool found;
  } cases[] = {{"no grid", false, 0, false},
               {"grid", true, static_cast<int32_t>(rect.bytes().size()), true},
               {"cut short", true, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CharacterDef* def = character(kSpriteChar);
    SwfDataRef::create(&def->heldData, data.data(), static_cast<int32_t>(data.size()));
    if (c.present) def->scalingGrid = {4, c.length};
    SRECT out = {1, 1, 1, 1};
    EXPECT_EQ(readCharacterScalingGrid(def, &out), c.found);
    if (c.found) {
      EXPECT_EQ(out.xmin, 100);
      EXPECT_EQ(out.xmax, 900);
      EXPECT_EQ(out.ymin, -40);
      EXPECT_EQ(out.ymax, 700);
    } else {
      EXPECT_TRUE(out.isEmpty());
    }
    SwfDataRef::release(def->heldData);
    def->heldData = nullptr;
  }
  SRECT out;
  EXPECT_FALSE(readCharacterScalingGrid(nullptr, &out));
}

TEST_F(NodePropertiesTest, TrackAsMenuOfAButton) {
  CharacterDef* flagged = character(kButtonChar, kDefineButton2);
  flagged->kindData.button.flags = 1;
  CharacterDef* plain = character(kButtonChar, kDefineButton2);
  CharacterDef* sprite = character(kSpriteChar);
  sprite->kindData.button.flags = 1;  // the flag means nothing for another kind

  // Without a legacy script object the character decides.
  const struct {
    CharacterDef* def;
    bool expected;
  } defaults[] = {{flagged, true}, {plain, false}, {sprite, false}};
  for (const auto& c : defaults) {
    SObject* n = node();
    n->setCharacter(c.def);
    n->setTimeline(timeline(6, false), false);
    EXPECT_EQ(n->getTrackAsMenu(), c.expected);
  }
  EXPECT_TRUE(legacy.reads.empty());

  // With one, a property that reads as something other than undefined decides.
  SObject* n = node();
  n->setCharacter(flagged);
  n->setTimeline(timeline(6, true), false);
  EXPECT_TRUE(n->getTrackAsMenu());  // no such property
  legacy.hasProperty = true;
  EXPECT_TRUE(n->getTrackAsMenu());  // it holds undefined
  legacy.propertyValue = 0;
  EXPECT_FALSE(n->getTrackAsMenu());
  EXPECT_EQ(legacy.reads.back(), "trackAsMenu strict");

  // The unconverted value is read without the strict-mode scope; undefined when the read fails.
  legacy.propertyValue = 42;
  EXPECT_EQ(n->getAvm1PropertyValue("enabled"), 42u);
  EXPECT_EQ(legacy.reads.back(), "enabled plain");
  legacy.hasProperty = false;
  EXPECT_EQ(n->getAvm1PropertyValue("enabled"), 2u);
  EXPECT_EQ(node()->getAvm1PropertyValue("enabled"), 2u);  // no character, no timeline
}

TEST_F(NodePropertiesTest, OwnerTimelineThroughParents) {
  CharacterDef* button = character(kButtonChar);
  CharacterDef* editText = character(kEditTextChar);
  SObject* top = placed(nullptr);
  ScriptThread* topTimeline = timeline(6, true);
  top->setTimeline(topTimeline, false);
  SObject* buttonNode = placed(top);
  buttonNode->setCharacter(button);
  buttonNode->setTimeline(timeline(6, true), false);
  SObject* textNode = placed(buttonNode);
  textNode->setCharacter(editText);
  textNode->setTimeline(timeline(6, true), false);

  // A version-6 node whose own timeline has no owner finds the nearest eligible ancestor's.
  SObject* six = placed(textNode);
  six->setTimeline(timeline(6, false), false);
  EXPECT_EQ(six->ownerTimeline(), topTimeline);
  // A node without a timeline starts the walk at itself.
  EXPECT_EQ(placed(six)->ownerTimeline(), topTimeline);
  // A version-5 node uses only its own timeline.
  SObject* five = placed(top);
  five->setTimeline(timeline(5, false), false);
  EXPECT_EQ(five->ownerTimeline(), nullptr);
  ScriptThread* own = timeline(5, true);
  five->setTimeline(own, false);
  EXPECT_EQ(five->ownerTimeline(), own);
  // A button's own timeline counts only through the version-5 rule.
  EXPECT_EQ(buttonNode->ownerTimeline(), topTimeline);
  EXPECT_EQ(node()->ownerTimeline(), nullptr);
}

TEST_F(NodePropertiesTest, EditTextObjectFromTheHost) {
  SObject* n = node();
  EXPECT_EQ(n->createEditText(), nullptr);  // no text system: nothing attached
  EXPECT_FALSE(n->ownsAux());
  FakeTextField* field = FakeTextField::create(gc());
  legacy.textField = field;
  EXPECT_EQ(n->createEditText(), field);
  EXPECT_EQ(n->editText(), field);
}

}  // namespace
}  // namespace coreplayer::testing
