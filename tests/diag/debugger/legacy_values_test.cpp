// The player debugger over legacy content values: the tool's value texts, the variable reports and their
// squelch rule, the replies about objects the tool was never told of, and the bit set of parameter registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diag/debugger/legacy/growable_bit_set.h"
#include "diag/debugger/player_debugger.h"
#include "legacy/object/script_atom.h"
#include "player/core/legacy/clip_properties.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/settings_manager.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "tests/diag/debugger/player_under_debug.h"
#include "tools/bundle/movie_tags.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/rooted_weak.h"

namespace tarro::testing {
namespace {

using coreplayer::ScriptAtom;

TEST(GrowableBitSet, GrowsByDoublingAndKeepsItsBits) {
  diag::GrowableBitSet bits;
  EXPECT_EQ(bits.wordCount(), 4u);
  bits.add(0);
  bits.add(255);
  EXPECT_EQ(bits.wordCount(), 4u);
  bits.add(300);
  EXPECT_EQ(bits.wordCount(), 8u);
  bits.add(1100);
  EXPECT_EQ(bits.wordCount(), 32u);
  for (uint32_t n : {0u, 255u, 300u, 1100u}) EXPECT_TRUE(bits.contains(n)) << n;
  for (uint32_t n : {1u, 254u, 299u, 301u, 1099u, 5000u}) EXPECT_FALSE(bits.contains(n)) << n;
}

TEST(LegacyValues, TheToolsTextsBecomeValuesOfTheNamedType) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  struct Case {
    const char* text;
    const char* type;
    uint32_t kind;
    double number;  // for numbers; NaN compares by isnan
    const char* string;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"abc", "number", coreplayer::kKindNumber, nan, nullptr},
      {"NaN", "Number", coreplayer::kKindNumber, nan, nullptr},
      {"12.5", "number", coreplayer::kKindNumber, 12.5, nullptr},
      {"-infinity", "number", coreplayer::kKindNumber, -INFINITY, nullptr},
      {"0x10", "number", coreplayer::kKindNumber, nan, nullptr},
      {"True", "boolean", coreplayer::kKindBoolean, 0, nullptr},
      {"true", "BOOLEAN", coreplayer::kKindBoolean, 1, nullptr},
      {"x", "object", coreplayer::kKindUndefined, 0, nullptr},
      {"x", "null", coreplayer::kKindNull, 0, nullptr},
      {"h\xC3\xA9", "string", coreplayer::kKindString, 0, "h\xC3\xA9"},
  };
  p.player->enter([&] {
    for (const Case& c : cases) {
      ScriptAtom v = d->parseValue(c.text, c.type);
      const std::string label = std::string(c.text) + " as " + c.type;
      EXPECT_EQ(coreplayer::atomKind(v), c.kind) << label;
      if (c.kind == coreplayer::kKindNumber) {
        double got = coreplayer::atomDouble(v);
        if (std::isnan(c.number))
          EXPECT_TRUE(std::isnan(got)) << label;
        else
          EXPECT_EQ(got, c.number) << label;
      }
      if (c.kind == coreplayer::kKindBoolean) EXPECT_EQ(coreplayer::atomBool(v), c.number != 0) << label;
      if (c.string) {
        char* utf8 = p.player->legacyBridge()->atomToString16(v).duplicateUtf8();
        EXPECT_STREQ(utf8, c.string) << label;
        qzFree(utf8);
      }
    }
  });
}

TEST(LegacyValues, SquelchedOnlyVersionIsReportedAndEachTypeHasItsBody) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  ASSERT_TRUE(p.greeted());
  ASSERT_TRUE(d->squelched()) << "from the start";
  // What the reports sent, up to the answer of a question that marks their end.
  auto sent = [&] {
    p.client.send(Command::GetOption, CommandBuilder().str("x"));
    std::vector<DebuggerMessage> seen;
    p.serveUntil([&] {
      while (std::optional<DebuggerMessage> m = p.client.read(0)) {
        if (m->is(Report::Option)) return true;
        seen.push_back(*m);
      }
      return false;
    });
    return seen;
  };
  p.player->enter([&] {
    d->reportVariable(7, "x", coreplayer::intAtom(5), 0);
    d->reportVariable(7, "$version", d->parseValue("iOS 8,0", "string"), 0);
  });
  std::vector<DebuggerMessage> squelched = sent();
  ASSERT_EQ(squelched.size(), 1u);
  EXPECT_TRUE(squelched[0].is(Report::Variable));
  EXPECT_EQ(squelched[0].payload,
            (CommandBuilder().u64(7).str("$version").u16(2).u32(0).str("iOS 8,0").bytes()));

  std::optional<DebuggerMessage> squelch = p.ask(Command::SetSquelch, CommandBuilder().u8(0));
  ASSERT_TRUE(squelch && squelch->is(Report::Squelch));
  double half = 0.5;
  uint64_t bits;
  std::memcpy(&bits, &half, sizeof bits);
  p.player->enter([&] {
    d->reportVariable(7, "n", d->parseValue("0.5", "number"), 0);
    d->reportVariable(7, "b", coreplayer::kTrueValue, 0);
    d->reportVariable(7, "u", coreplayer::kUndefinedValue, 0);
    d->reportVariable(7, "hidden", coreplayer::kNullValue, 1);  // does not enumerate
  });
  std::vector<DebuggerMessage> reports = sent();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_TRUE(reports[0].is(Report::VariableRaw));
  EXPECT_EQ(reports[0].payload, (CommandBuilder()
                                     .u64(7)
                                     .str("n")
                                     .u16(0)
                                     .u32(0)
                                     .u32(static_cast<uint32_t>(bits))
                                     .u32(static_cast<uint32_t>(bits >> 32))
                                     .bytes()));
  EXPECT_EQ(reports[1].payload, (CommandBuilder().u64(7).str("b").u16(1).u32(0).u8(1).bytes()));
  EXPECT_TRUE(reports[2].is(Report::Variable));
  EXPECT_EQ(reports[2].payload, (CommandBuilder().u64(7).str("u").u16(6).u32(0).str("undefined").bytes()));
  p.ask(Command::SetOption, CommandBuilder().str("enumerate_override").str("true"));
  p.player->enter([&] { d->reportVariable(7, "hidden", coreplayer::kNullValue, 1); });
  reports = sent();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].payload, (CommandBuilder().u64(7).str("hidden").u16(5).u32(1).str("null").bytes()));
}

TEST(LegacyValues, ObjectsTheToolWasNeverToldOfAreNotTouched) {
  PlayerUnderDebug p;
  ASSERT_TRUE(p.greeted());
  struct Case {
    Command command;
    std::vector<uint8_t> payload;
    Report reply;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {Command::AddWatch, CommandBuilder().u16(3).str("score").u16(2).u16(9).bytes(), Report::Watch,
       CommandBuilder().u16(0).u16(0).u16(0).u16(2).u16(9).u16(3).str("score").bytes()},
      {Command::RemoveWatch, CommandBuilder().u16(3).str("score").bytes(), Report::Watch,
       CommandBuilder().u16(0).u16(0).u16(0).u16(0).u16(0).u16(3).str("score").bytes()},
      {Command::AddWatchWide, CommandBuilder().u64(0x123456789).str("s").u16(1).u16(4).bytes(),
       Report::WatchWide,
       CommandBuilder().u16(0).u16(0).u16(0).u16(1).u16(4).u64(0x123456789).str("s").bytes()},
      {Command::RemoveWatchWide, CommandBuilder().u64(0x123456789).str("s").bytes(), Report::WatchWide,
       CommandBuilder().u16(0).u16(0).u16(0).u16(0).u16(0).u64(0x123456789).str("s").bytes()},
      {Command::GetVariable, CommandBuilder().u64(0x123456789).str("s").bytes(), Report::VariableValue, {}},
  };
  for (const Case& c : cases) {
    p.client.send(c.command, c.payload);
    std::optional<DebuggerMessage> reply;
    p.serveUntil([&] { return (reply = p.client.read(0)).has_value(); });
    ASSERT_TRUE(reply) << static_cast<int>(c.command);
    EXPECT_TRUE(reply->is(c.reply)) << static_cast<int>(c.command);
    EXPECT_EQ(reply->payload, c.expected) << static_cast<int>(c.command);
  }
}

TEST(LegacyValues, NewObjectsAreAnnouncedTheirStoresReportedAndTheirMembersListed) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  ASSERT_TRUE(p.greeted());
  coreplayer::LegacyBridge* bridge = p.player->legacyBridge();
  ASSERT_NE(bridge, nullptr);
  // Squelched, the tool hears of no object and so can name none.
  coreplayer::ScriptObject* hidden = nullptr;
  p.player->enter([&] { hidden = bridge->createScriptObject(); });
  ASSERT_TRUE(p.ask(Command::SetSquelch, CommandBuilder().u8(0)));
  coreplayer::ScriptObject* object = nullptr;
  p.player->enter([&] { object = bridge->createScriptObject(); });
  std::optional<DebuggerMessage> created = p.client.read();
  ASSERT_TRUE(created && created->is(Report::ObjectCreated));
  uint64_t id = created->reader().readU64();
  EXPECT_EQ(d->knownObject(id), object);
  EXPECT_NE(id, reinterpret_cast<uintptr_t>(object)) << "ids are masked";

  p.player->enter([&] {
    object->setNumberVariable("score", 3);
    hidden->setNumberVariable("secret", 1);
  });
  std::optional<DebuggerMessage> stored = p.client.read();
  ASSERT_TRUE(stored && stored->is(Report::VariableRaw));
  MessageReader r = stored->reader();
  EXPECT_EQ(r.readU64(), id);
  EXPECT_EQ(r.readString(), "score");
  EXPECT_EQ(r.readU16(), 0);

  // The object and its members; an unknown name lists nothing.
  std::optional<DebuggerMessage> listed = p.ask(Command::GetVariable, CommandBuilder().u64(id).str(""));
  ASSERT_TRUE(listed && listed->is(Report::VariableValue));
  r = listed->reader();
  EXPECT_EQ(r.readU64(), id);
  EXPECT_EQ(r.readString(), "");
  EXPECT_EQ(r.readU16(), 3);
  r.readU32();
  EXPECT_EQ(r.readU64(), id);
  r.readU32();
  r.readU16();
  r.readU16();
  r.readString();
  EXPECT_EQ(r.readU64(), id) << "the member's parent";
  EXPECT_EQ(r.readString(), "score");
  EXPECT_EQ(r.readU16(), 0);
  r.readU32();
  EXPECT_EQ(r.readString(), "3");
  EXPECT_TRUE(r.atEnd());
  std::optional<DebuggerMessage> member =
      p.ask(Command::GetVariable, CommandBuilder().u64(id).str("score").u32(0));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->payload, (CommandBuilder().u64(id).str("score").u16(0).u32(0).str("3").bytes()));
  std::optional<DebuggerMessage> none = p.ask(Command::GetVariable, CommandBuilder().u64(id).str("nothing"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->payload.empty());
}

TEST(LegacyValues, TheFocusClipsPropertiesAreSentWhenTheyChangeAndTheToolSetsThem) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  ASSERT_TRUE(p.greeted());
  ASSERT_TRUE(p.ask(Command::SetSquelch, CommandBuilder().u8(0)));
  // A clip on a display node of the root movie.
  coreplayer::ScriptPlayer* root = p.player->rootMovie();
  coreplayer::ScriptObject* clip = nullptr;
  p.player->enter([&] {
    root->setRootMovie(root, false);
    coreplayer::SObject* node = coreplayer::SObject::create(p.player->gc);
    node->flags |= coreplayer::SObject::kVisible;
    coreplayer::ScriptThread* thread = coreplayer::ScriptThread::create(p.player->gc, p.player);
    thread->setRootMovie(root, false);
    thread->displayNode = node;
    node->setTimeline(thread, false);
    clip = coreplayer::DisplayScriptObject::make(p.player->gc, node, root, root);
  });
  ASSERT_NE(clip, nullptr);
  uint64_t id = 0;
  p.player->enter([&] { id = d->announceObject(clip, true); });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(p.client.readUntil(Report::ObjectCreated));
  // Every property that can be read, once, until it changes.
  auto properties = [&] {
    p.client.send(Command::GetOption, CommandBuilder().str("x"));
    std::map<uint16_t, std::string> seen;
    p.serveUntil([&] {
      while (std::optional<DebuggerMessage> m = p.client.read(0)) {
        if (m->is(Report::Option)) return true;
        if (!m->is(Report::Property)) continue;
        MessageReader r = m->reader();
        EXPECT_EQ(r.readU64(), id);
        uint16_t index = r.readU16();
        seen[index] = std::string(r.readString());
      }
      return false;
    });
    return seen;
  };
  p.client.send(Command::SetFocus, CommandBuilder().u64(id));
  std::map<uint16_t, std::string> first = properties();
  EXPECT_GE(first.size(), 10u);
  EXPECT_EQ(first[0], "0") << "_x";
  EXPECT_TRUE(properties().empty()) << "nothing changed";
  p.client.send(Command::SetProperty, CommandBuilder().u64(0).u16(0).str("number").str("12"));
  std::map<uint16_t, std::string> changed = properties();
  // _xmouse (20) is relative to the clip: it moves with _x.
  EXPECT_EQ(changed, (std::map<uint16_t, std::string>{{0, "12"}, {20, "-12"}}));
  // The same through the older control text; an element without its type changes nothing.
  d->handleControlXml("<SETPROPERTY OBJECT='1' ID='0' VALUE='30' TYPE='number'/>");
  d->handleControlXml("<SETPROPERTY ID='0' VALUE='40'/>");
  EXPECT_EQ(properties(), (std::map<uint16_t, std::string>{{0, "30"}, {20, "-30"}}));

  // A member set by the tool reports itself.
  p.client.send(Command::SetVariable, CommandBuilder().u64(id).str("lives").str("number").str("3"));
  std::optional<DebuggerMessage> stored;
  p.serveUntil([&] { return (stored = p.client.read(0)).has_value(); });
  ASSERT_TRUE(stored && stored->is(Report::VariableRaw));
  MessageReader r = stored->reader();
  EXPECT_EQ(r.readU64(), id);
  EXPECT_EQ(r.readString(), "lives");
}

TEST(LegacyValues, AToolThatConnectsAgainHearsOfTheKnownObjectsThePlayersObjectsTheClipsAndTheGlobalMembers) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  // A legacy movie with a named clip on its first frame (gone on its second), loaded through the local load
  // road.
  ASSERT_TRUE(p.loadRootMovie(movieWithHero()));

  // Before any tool connects the player makes objects: one the global object keeps, one that is collected,
  // and a batch of garbage. Only the living stay on the player's list, which never keeps one alive.
  coreplayer::LegacyBridge* bridge = p.player->legacyBridge();
  const diag::LegacyObjectList& listed = d->legacyObjects();
  coreplayer::ScriptObject* early = nullptr;
  std::unique_ptr<QZgc::RootedWeak<coreplayer::ScriptObject>> gone;
  size_t before = 0;
  p.player->enter([&] {
    early = bridge->createScriptObject();
    early->setNumberVariable("early", 1);
    p.player->getGlobalObject(true)->setSlot(p.player->internName("keepsEarly"),
                                             coreplayer::objectAtom(early), 0);
    before = listed.count();
    coreplayer::ScriptObject* doomed = bridge->createScriptObject();
    doomed->setNumberVariable("gone", 1);
    gone = std::make_unique<QZgc::RootedWeak<coreplayer::ScriptObject>>(doomed);
    EXPECT_TRUE(listed.contains(doomed));
    for (int i = 0; i < 200; ++i) bridge->createScriptObject();
  });
  p.player->enter([&] {
    p.player->gc->collect(false, false);
    p.player->gc->collect(false, false);
  });
  ASSERT_EQ(gone->get(), nullptr) << "collected";
  p.player->enter([&] { gone.reset(); });
  EXPECT_LE(listed.count(), before) << "the collected objects left the list";
  EXPECT_TRUE(listed.contains(early));

  // The first greeting is squelched: nothing of the content's objects.
  std::vector<DebuggerMessage> greeting;
  ASSERT_TRUE(p.enableAndAccept());
  ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting));
  for (const DebuggerMessage& m : greeting) {
    EXPECT_FALSE(m.is(Report::ObjectCreated) || m.is(Report::VariableRaw) || m.is(Report::Variable));
    if (m.is(Report::ObjectPlaced))
      EXPECT_EQ(m.payload, (CommandBuilder().u32(0xFFFFFFFEu).str("_global").bytes()));
  }
  p.client.send(Command::SetSquelch, CommandBuilder().u8(0));
  ASSERT_TRUE(p.serveUntil([&] { return !d->squelched(); }));
  coreplayer::ScriptObject* object = nullptr;
  p.player->enter([&] {
    object = p.player->legacyBridge()->createScriptObject();
    object->setNumberVariable("score", 3);
    p.player->getGlobalObject(true)->setNumberVariable("lives", 2);
  });
  std::optional<DebuggerMessage> created = p.client.readUntil(Report::ObjectCreated);
  ASSERT_TRUE(created);
  uint64_t known = created->reader().readU64();

  // The tool leaves; a later debugger tag with another password brings it back (the player may ask for a
  // host, so it tries again).
  p.client.send(Command::Exit, CommandBuilder().u8(0));
  ASSERT_TRUE(p.serveUntil([&] { return !d->isConnected(); }));
  p.player->enter([&] { p.player->settings->setBool("debuggerDontShow", false); });
  ASSERT_TRUE(p.enableAndAccept("an0ther"));
  greeting.clear();
  ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting));
  // Parents come before their members: first the objects known from before, then every object the player
  // made and still has (oldest first), then the clips; the global object's members are last, then
  // "_global".
  std::vector<std::string> heard;
  uint64_t heroId = 0;
  uint64_t earlyId = 0;
  for (const DebuggerMessage& m : greeting) {
    MessageReader r = m.reader();
    if (m.is(Report::ObjectCreated)) {
      uint64_t id = r.readU64();
      if (id != known && d->knownObject(id) == early) earlyId = id;
      heard.push_back(id == known ? "created known" : id == earlyId ? "created early" : "created other");
    } else if (m.is(Report::ObjectPlaced) && r.readU32() == 0xFFFFFFFEu) {
      heard.push_back("_global");
    } else if (m.is(Report::ObjectPlaced)) {
      r = m.reader();
      uint64_t id = r.readU64();
      std::string path(r.readString());
      if (path == "/hero") heroId = id;
      heard.push_back("placed " + path);
    } else if (m.is(Report::VariableRaw) || m.is(Report::Variable)) {
      uint64_t parent = r.readU64();
      std::string name(r.readString());
      if (name == "score" || name == "lives" || name == "early" || name == "gone")
        heard.push_back((parent == known ? "known." : parent == earlyId && earlyId ? "early." : "") + name);
    }
  }
  auto at = [&](const std::string& what, long from = 0) {
    return std::find(heard.begin() + from, heard.end(), what) - heard.begin();
  };
  const long end = static_cast<long>(heard.size());
  ASSERT_LT(at("created known"), end) << ::testing::PrintToString(heard);
  EXPECT_EQ(at("known.score"), at("created known") + 1);
  ASSERT_LT(at("created early"), end) << ::testing::PrintToString(heard);
  EXPECT_EQ(at("early.early"), at("created early") + 1);
  EXPECT_LT(at("known.score"), at("created early"));
  // The object known from before is also one the player still has: it is told again, after the older one.
  const long again = at("created known", at("known.score"));
  ASSERT_LT(again, end) << ::testing::PrintToString(heard);
  EXPECT_LT(at("created early"), again);
  EXPECT_EQ(heard[again + 1], "known.score");
  EXPECT_EQ(at("gone"), end) << "the collected object is not told";
  ASSERT_LT(at("placed /hero"), end) << ::testing::PrintToString(heard);
  EXPECT_LT(again, at("placed /hero"));
  // The global object's members come once more, last.
  EXPECT_EQ(heard[heard.size() - 2], "lives") << ::testing::PrintToString(heard);
  EXPECT_LT(at("placed /hero"), static_cast<long>(heard.size() - 2));
  EXPECT_EQ(heard.back(), "_global");
  // The clip and the objects the player still has can be named back.
  EXPECT_NE(d->knownObject(heroId), nullptr);
  EXPECT_EQ(d->knownObject(known), object);
  std::optional<DebuggerMessage> member =
      p.ask(Command::GetVariable, CommandBuilder().u64(earlyId).str("early").u32(0));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->payload, (CommandBuilder().u64(earlyId).str("early").u16(0).u32(0).str("1").bytes()));
  // A known object that is destroyed leaves the list, and the tool forgets it.
  p.player->enter([&] { early->destroy(); });
  EXPECT_FALSE(listed.contains(early));
  std::optional<DebuggerMessage> forgotten = p.client.readUntil(Report::ObjectRemoved);
  ASSERT_TRUE(forgotten);
  EXPECT_EQ(forgotten->reader().readU64(), earlyId);
  EXPECT_EQ(d->knownObject(earlyId), nullptr);

  // The tool moves the movie on to its second frame, where the clip leaves the display list: the tool
  // hears of it, and can no longer name it.
  p.client.send(Command::Forward);
  std::optional<DebuggerMessage> removed;
  p.serveUntil([&] { return (removed = p.client.read(0)) && removed->is(Report::ObjectRemoved); });
  ASSERT_TRUE(removed && removed->is(Report::ObjectRemoved));
  EXPECT_EQ(removed->reader().readU64(), heroId);
  EXPECT_EQ(d->knownObject(heroId), nullptr);
}

}  // namespace
}  // namespace tarro::testing
