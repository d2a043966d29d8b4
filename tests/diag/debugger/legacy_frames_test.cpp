// The player debugger over stopped legacy code and its watches: the frames of the stop's call chain as the
// tool lists them (activation object, named registers, "$arguments"), the watch list the tool keeps on
// members of objects it knows, and which clips the greeting places.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diag/debugger/player_debugger.h"
#include "legacy/object/script_atom.h"
#include "legacy/object/script_object.h"
#include "legacy/object/slot_table.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/settings_manager.h"
#include "player/movie/timeline/script_player.h"
#include "tests/diag/debugger/debug_info_writer.h"
#include "tests/diag/debugger/driven_frame.h"
#include "tests/diag/debugger/player_under_debug.h"
#include "tests/diag/debugger/vm/tool_reads.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {
namespace {

using coreplayer::ScriptAtom;
using coreplayer::ScriptObject;

// One variable record of a reply: parent, name, type, flags, and the value as text (an object by its id).
struct FrameRecord {
  uint64_t parent = 0;
  std::string name;
  uint16_t type = 0;
  uint32_t flags = 0;
  std::string value;
  bool operator==(const FrameRecord&) const = default;
};

void PrintTo(const FrameRecord& r, std::ostream* os) {
  *os << "{" << r.parent << " " << r.name << " " << r.type << " " << r.flags << " " << r.value << "}";
}

// The records of a reply, as the tool reads them.
std::vector<FrameRecord> frameRecords(MessageReader& r) {
  std::vector<FrameRecord> records;
  for (const Record& v : recordsOf(r))
    records.push_back({v.parent, v.name, v.type, v.flags, v.type == 3 ? std::to_string(v.id) : v.text});
  return records;
}

TEST(LegacyFrames, EachFrameOfTheStopListsItsActivationRegistersAndArgumentsAndPastTheChainFourBytesFF) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  coreplayer::ScriptPlayer* movie = nullptr;
  p.player->enter([&] {
    movie = coreplayer::ScriptPlayer::create(p.player->gc, p.player);
    movie->url = "http://127.0.0.1/frames.swf";
  });
  // Line 4 of script 1 starts at 20 with a breakpoint; the function at 0 names registers 1 to 3 and 5, the
  // one at 100 registers 1 and 2.
  std::vector<uint8_t> file = DebugInfoWriter()
                                  .script(1, 0, "main.as", "")
                                  .line(1, 3, 10)
                                  .line(1, 4, 20)
                                  .breakpoint(1, 4)
                                  .registers(0, {{1, "a"}, {2, "b"}, {3, "tmp"}, {5, "far"}})
                                  .registers(100, {{1, "p"}, {2, "q"}})
                                  .bytes();
  ASSERT_TRUE(d->registerDebugInfo(file, movie));
  ASSERT_TRUE(p.greeted());
  p.client.send(Command::Continue);
  ASSERT_TRUE(p.ask(Command::GetOption, CommandBuilder().str("x")));

  // f (innermost, parameter a in register 1 and one by name) called by g (parameter p in register 1) from
  // the frame script; the activation objects hang off the global object so that nothing collects them.
  DrivenFrame script, g, f;
  ScriptObject* self = nullptr;
  p.player->enter([&] {
    coreplayer::LegacyBridge* bridge = p.player->legacyBridge();
    ScriptObject* global = p.player->getGlobalObject(true);
    self = bridge->createScriptObject();
    f.locals = bridge->createScriptObject();
    f.locals->isActivation = true;
    f.locals->setSlot(d->parseValue("this", "string"), coreplayer::objectAtom(self), 0);
    f.locals->setSlot(d->parseValue("arguments", "string"),
                      coreplayer::objectAtom(bridge->createScriptObject()), coreplayer::kPropDontDelete);
    f.locals->setNumberVariable("y", 7);
    f.locals->setSlot(d->parseValue("hidden", "string"), coreplayer::intAtom(1), coreplayer::kPropDontEnum);
    g.locals = bridge->createScriptObject();
    g.locals->isActivation = true;
    g.locals->setNumberVariable("p", 1);
    g.locals->setNumberVariable("z", 5);
    global->setSlot(d->parseValue("keepF", "string"), coreplayer::objectAtom(f.locals), 0);
    global->setSlot(d->parseValue("keepG", "string"), coreplayer::objectAtom(g.locals), 0);
    global->setSlot(d->parseValue("keepSelf", "string"), coreplayer::objectAtom(self), 0);
  });
  script.at = 5;
  g.up = &script;
  g.at = 150;
  g.name = "g";
  g.registers = {coreplayer::kUndefinedValue, coreplayer::intAtom(100), coreplayer::intAtom(200)};
  g.argc = 1;
  g.parameters = {1};
  f.up = &g;
  f.at = -1;  // the innermost frame is at the stop's own offset
  f.name = "f";
  // Register 5 is named but lies past the frame's four registers.
  f.registers = {coreplayer::kUndefinedValue, coreplayer::intAtom(10), coreplayer::intAtom(20),
                 coreplayer::intAtom(30)};
  f.argc = 3;
  f.parameters = {1, 255};

  for (uint32_t depth : {0u, 1u, 2u, 3u, 0xFFFFFFFFu})
    p.client.send(Command::GetFrame, CommandBuilder().u32(depth));
  p.client.send(Command::Continue);
  EXPECT_TRUE(movie->debug.debuggerShouldBreak(movie, d, 20, 2, &f, 20));
  std::vector<DebuggerMessage> seen;
  ASSERT_TRUE(p.client.readUntil(Report::Continued, 5000, &seen));
  std::vector<DebuggerMessage> frames;
  for (const DebuggerMessage& m : seen)
    if (m.is(Report::Frame)) frames.push_back(m);
  ASSERT_EQ(frames.size(), 5u);

  auto frameAt = [&](size_t i, uint32_t depth) {
    MessageReader r = frames[i].reader();
    EXPECT_EQ(r.readU32(), depth);
    EXPECT_EQ(r.readU32(), 0u);
    return frameRecords(r);
  };
  std::vector<FrameRecord> inner = frameAt(0, 0);
  ASSERT_FALSE(inner.empty());
  const uint64_t fId = std::stoull(inner[0].value);
  EXPECT_EQ(d->knownObject(fId), f.locals) << "the tool may name the activation back";
  const std::string selfId = [&] {
    for (const FrameRecord& r : inner)
      if (r.name == "this") return r.value;
    return std::string();
  }();
  EXPECT_EQ(d->knownObject(std::stoull(selfId)), self);
  // The registers that are no parameters and the argument count (with the flags of "arguments") where
  // "arguments" is; the parameter register last; a member that does not enumerate is left out.
  // Members carry their own flags (those of an activation's members).
  const uint32_t local = coreplayer::kPropActivation;
  EXPECT_EQ(inner, (std::vector<FrameRecord>{{fId, "frame", 3, 0, std::to_string(fId)},
                                             {fId, "this", 3, local, selfId},
                                             {fId, "b", 0, 0, "20"},
                                             {fId, "tmp", 0, 0, "30"},
                                             {fId, "$arguments", 0, local | coreplayer::kPropDontDelete, "3"},
                                             {fId, "y", 0, local, "7"},
                                             {fId, "a", 0, 0, "10"}}));

  // Without "arguments", the listing goes before the first member named as a parameter, and counts the
  // parameter registers.
  std::vector<FrameRecord> middle = frameAt(1, 1);
  ASSERT_FALSE(middle.empty());
  const uint64_t gId = std::stoull(middle[0].value);
  EXPECT_EQ(d->knownObject(gId), g.locals);
  EXPECT_EQ(middle, (std::vector<FrameRecord>{{gId, "frame", 3, 0, std::to_string(gId)},
                                              {gId, "q", 0, 0, "200"},
                                              {gId, "$arguments", 0, 0, "1"},
                                              {gId, "p", 0, local, "1"},
                                              {gId, "z", 0, local, "5"},
                                              {gId, "p", 0, 0, "100"}}));

  // The frame script runs in the global scope: the global object alone.
  std::vector<FrameRecord> outer = frameAt(2, 2);
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_EQ(outer[0].name, "frame");
  EXPECT_EQ(d->knownObject(outer[0].parent), p.player->getGlobalObject(false));

  // Beyond the chain: exactly four bytes 0xFF.
  const std::vector<uint8_t> none{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(frames[3].payload, none);
  EXPECT_EQ(frames[4].payload, none);
  // Once the stop is over there is no chain.
  std::optional<DebuggerMessage> after = p.ask(Command::GetFrame, CommandBuilder().u32(0));
  ASSERT_TRUE(after && after->is(Report::Frame));
  EXPECT_EQ(after->payload, none);
  p.player->enter([&] { delete movie; });
}

TEST(LegacyWatches, TheToolWatchesMembersOfKnownObjectsByTheContentsCaseRuleAndKindZeroRemoves) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  // A movie of version 6: its names compare without case.
  coreplayer::SwfWriter w = tarro::movie_tags::header(6, 2000, 2000, 12, 1);
  tarro::movie_tags::showFrame(w);
  ASSERT_TRUE(p.loadRootMovie(tarro::movie_tags::finish(w)));
  ASSERT_EQ(p.player->contentVersion(), 6);
  ASSERT_TRUE(p.greeted());
  p.client.send(Command::SetSquelch, CommandBuilder().u8(0));
  ASSERT_TRUE(p.serveUntil([&] { return !d->squelched(); }));
  coreplayer::LegacyBridge* bridge = p.player->legacyBridge();
  ScriptObject* object = nullptr;
  ScriptObject* child = nullptr;
  p.player->enter([&] { object = bridge->createScriptObject(); });
  std::optional<DebuggerMessage> created = p.client.readUntil(Report::ObjectCreated);
  ASSERT_TRUE(created);
  const uint64_t id = created->reader().readU64();
  p.player->enter([&] {
    child = bridge->createScriptObject();
    object->setNumberVariable("score", 3);
    object->setSlot(d->parseValue("child", "string"), coreplayer::objectAtom(child), 0);
  });
  // The store reports are read, up to the answer of a question.
  p.client.send(Command::GetOption, CommandBuilder().str("x"));
  ASSERT_TRUE(p.serveUntil([&] { return p.client.readUntil(Report::Option, 0).has_value(); }));
  const uint64_t unknown = id ^ 0x10;
  auto slotOf = [&](const char* name) { return object->findVariableNoCase(name); };

  struct Step {
    Command command;
    std::vector<uint8_t> payload;
    Report reply;
    std::vector<uint8_t> expected;  // changed, old kind, old tag, new kind, new tag, id, name
    size_t watches;                 // the watch list's size afterwards
  };
  const Step steps[] = {
      {Command::AddWatchWide, CommandBuilder().u64(id).str("SCORE").u16(2).u16(9).bytes(), Report::WatchWide,
       CommandBuilder().u16(1).u16(0).u16(0).u16(2).u16(9).u64(id).str("SCORE").bytes(), 1},
      // A second watch on the member answers the first one's kind and tag, and keeps one name.
      {Command::AddWatchWide, CommandBuilder().u64(id).str("score").u16(6).u16(4).bytes(), Report::WatchWide,
       CommandBuilder().u16(1).u16(2).u16(9).u16(6).u16(4).u64(id).str("score").bytes(), 1},
      {Command::AddWatchWide, CommandBuilder().u64(id).str("child").u16(1).u16(5).bytes(), Report::WatchWide,
       CommandBuilder().u16(1).u16(0).u16(0).u16(1).u16(5).u64(id).str("child").bytes(), 2},
      // A member that is not there, and an object the tool was not told of: nothing changes.
      {Command::AddWatchWide, CommandBuilder().u64(id).str("nothing").u16(2).u16(2).bytes(),
       Report::WatchWide, CommandBuilder().u16(0).u16(0).u16(0).u16(2).u16(2).u64(id).str("nothing").bytes(),
       2},
      {Command::RemoveWatchWide, CommandBuilder().u64(unknown).str("child").bytes(), Report::WatchWide,
       CommandBuilder().u16(0).u16(0).u16(0).u16(0).u16(0).u64(unknown).str("child").bytes(), 2},
      {Command::AddWatchWide, CommandBuilder().u64(unknown).str("score").u16(2).u16(1).bytes(),
       Report::WatchWide,
       CommandBuilder().u16(0).u16(0).u16(0).u16(2).u16(1).u64(unknown).str("score").bytes(), 2},
      // Kind 0 removes the name and still replies.
      {Command::RemoveWatchWide, CommandBuilder().u64(id).str("Score").bytes(), Report::WatchWide,
       CommandBuilder().u16(1).u16(6).u16(4).u16(0).u16(0).u64(id).str("Score").bytes(), 1},
  };
  for (const Step& s : steps) {
    p.client.send(s.command, s.payload);
    std::optional<DebuggerMessage> reply;
    p.serveUntil([&] { return (reply = p.client.read(0)).has_value(); });
    ASSERT_TRUE(reply) << static_cast<int>(s.command);
    EXPECT_TRUE(reply->is(s.reply));
    EXPECT_EQ(reply->payload, s.expected);
    EXPECT_EQ(d->watchCount(), s.watches);
  }
  EXPECT_FALSE(d->isWatched("score"));
  EXPECT_TRUE(d->isWatched("CHILD"));
  // The watch of a number lives in its slot (gone again), of an object in the object itself.
  EXPECT_EQ(slotOf("score")->watchKind, 0);
  EXPECT_EQ(slotOf("score")->watchTag, 0);
  EXPECT_EQ(child->watchKind, 1);
  EXPECT_EQ(child->watchTag, 5);
  EXPECT_EQ(slotOf("child")->watchKind, 0);
  // An access by the interpreter stops the player when it shares a bit with the watch's kind: of the
  // object a member holds, or of the slot of any other value.
  ASSERT_TRUE(p.ask(Command::AddWatchWide, CommandBuilder().u64(id).str("score").u16(2).u16(3)));
  EXPECT_EQ(d->findWatch(object, "SCORE"), (std::pair<uint16_t, uint16_t>(2, 3)));
  EXPECT_EQ(d->findWatch(object, "child"), (std::pair<uint16_t, uint16_t>(1, 5)));
  EXPECT_EQ(d->findWatch(object, "nothing"), (std::pair<uint16_t, uint16_t>(0, 0)));
  struct Access {
    const char* name;
    uint16_t kind;
    bool throughSlot;
    bool stops;
  };
  const Access accesses[] = {{"child", 2, false, false}, {"child", 1, false, true},
                             {"score", 1, true, false},  {"score", 2, true, true},
                             {"Score", 6, false, true},  {"nothing", 0xFFFF, false, false}};
  for (const Access& a : accesses) {
    d->setStepping(false);
    d->setStopReason(PlayerDebugger::kNoBreak);
    coreplayer::PropertyEntry* slot = slotOf(a.name);
    ScriptAtom value = slot ? slot->value : coreplayer::kUndefinedValue;
    p.player->enter(
        [&] { d->legacyWatchTriggered(value, object, a.name, a.throughSlot ? slot : nullptr, a.kind); });
    EXPECT_EQ(d->stopRequested(), a.stops) << a.name << " " << a.kind;
    EXPECT_EQ(d->breakReason(), a.stops ? PlayerDebugger::kWatch : PlayerDebugger::kNoBreak) << a.name;
  }
  d->setStepping(false);
  d->setStopReason(PlayerDebugger::kNoBreak);

  // The unknown id's removal did not touch the watched object.
  std::optional<DebuggerMessage> listed = p.ask(Command::GetVariable, CommandBuilder().u64(unknown).str(""));
  ASSERT_TRUE(listed && listed->is(Report::VariableValue));
  EXPECT_TRUE(listed->payload.empty());
}

// The greeting of a tool that connects again to a player of the movie with the clip "hero"; with
// `domainFlag` the movie's security context carries the domain flag.
std::vector<DebuggerMessage> greetingAgain(PlayerUnderDebug& p, uint8_t domainFlag) {
  std::vector<DebuggerMessage> greeting;
  if (!p.loadRootMovie(movieWithHero())) return greeting;
  p.player->enter([&] {
    auto* record =
        coreplayer::LegacySecurityContext::from(p.player->legacySecurityContext(p.player->rootMovie()));
    if (record) record->deferToRoot = domainFlag;
  });
  PlayerDebugger* d = p.debugger();
  // The first greeting is squelched; the tool turns that off, leaves and comes back.
  if (!p.greeted()) return greeting;
  p.client.send(Command::SetSquelch, CommandBuilder().u8(0));
  p.serveUntil([&] { return !d->squelched(); });
  p.client.send(Command::Exit, CommandBuilder().u8(0));
  p.serveUntil([&] { return !d->isConnected(); });
  p.player->enter([&] { p.player->settings->setBool("debuggerDontShow", false); });
  if (!p.enableAndAccept("an0ther")) return greeting;
  p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting);
  return greeting;
}

TEST(LegacyGreeting, ClipsOfAContextWithTheDomainFlagAreNotPlacedAndGlobalComesLast) {
  struct Case {
    uint8_t domainFlag;
    std::set<std::string> placed;
  };
  const Case cases[] = {{0, {"/", "/hero"}}, {1, {}}, {2, {"/", "/hero"}}};
  for (const Case& c : cases) {
    PlayerUnderDebug p;
    std::vector<DebuggerMessage> greeting = greetingAgain(p, c.domainFlag);
    ASSERT_FALSE(greeting.empty()) << int(c.domainFlag);
    std::set<std::string> placed;
    size_t global = greeting.size();
    size_t lastPlaced = 0;
    for (size_t i = 0; i < greeting.size(); ++i) {
      const DebuggerMessage& m = greeting[i];
      if (!m.is(Report::ObjectPlaced)) continue;
      lastPlaced = i;
      MessageReader r = m.reader();
      if (m.payload == CommandBuilder().u32(0xFFFFFFFEu).str("_global").bytes()) {
        global = i;
        continue;
      }
      r.readU64();
      placed.insert(std::string(r.readString()));
    }
    EXPECT_EQ(placed, c.placed) << int(c.domainFlag);
    ASSERT_LT(global, greeting.size()) << int(c.domainFlag);
    EXPECT_EQ(global, lastPlaced) << "the global object's mark is the last placement";
  }
}

}  // namespace
}  // namespace tarro::testing
