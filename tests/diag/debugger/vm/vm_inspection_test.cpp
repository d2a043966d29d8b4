// The tool's inspection commands at a stop of the script machine's debugger, over the debuggable movie in
// the real player: the variable records and the member listing of its objects, getters run under the
// debugger's time limit, a frame's variables and their change, calls, the type operators and watches, and
// ids that name nothing the tool was told of.
#include <regex>

#include "diag/debugger/vm/debugger_members.h"

#include "tests/diag/debugger/vm/vm_debug_session.h"

namespace tarro::testing {
namespace {

int countNamed(const std::vector<Record>& records, const std::string& name) {
  int n = 0;
  for (const Record& r : records) n += r.name == name;
  return n;
}

// The tool stopped in `f` at line 20 (the breakpoint), squelch off so that changed variables are reported.
class Stopped {
 public:
  explicit Stopped(DebuggerClient& client) : client_(client) {}

  bool reachF(tarro::support::LoopbackListener& listener) {
    int fd = listener.accept(5000);
    if (fd < 0) return false;
    client_.adopt(fd);
    std::vector<DebuggerMessage> before;
    if (nextStop(client_, &before) == 0) return false;
    for (const DebuggerMessage& m : before)
      if (m.is(Report::Script)) scriptId = m.reader().readU32();
    client_.send(Command::SetOption, CommandBuilder().str("getter_timeout").str("40"));
    client_.readUntil(Report::Option);
    client_.send(Command::SetSquelch, CommandBuilder().u8(0));
    client_.readUntil(Report::Squelch);
    client_.send(Command::SetBreakpoint, CommandBuilder().u32(at(scriptId, 20)));
    client_.readUntil(Report::BreakpointsSet);
    client_.send(Command::Continue);
    if (nextStop(client_) != at(scriptId, 20)) return false;
    auto stack = client_.readUntil(Report::BreakStack);
    if (stack) {
      diag::MessageReader r = stack->reader();
      r.readU32();
      frameCount = r.readU32();
    }
    return true;
  }

  std::vector<Record> get(uint64_t parent, std::string_view name, uint32_t flags,
                          std::vector<DebuggerMessage>* before = nullptr) {
    client_.send(Command::GetVariable, CommandBuilder().u64(parent).str(name).u32(flags));
    auto reply = client_.readUntil(Report::VariableValue, 5000, before);
    if (!reply) return {};
    diag::MessageReader r = reply->reader();
    return recordsOf(r);
  }
  // The raw bytes of the first record of a reply.
  std::vector<uint8_t> rawReply(Command id, const CommandBuilder& payload, Report report) {
    client_.send(id, payload);
    auto reply = client_.readUntil(report);
    return reply ? reply->payload : std::vector<uint8_t>{};
  }
  uint64_t idOf(uint64_t parent, std::string_view name) {
    std::vector<Record> r = get(parent, name, 1);
    return r.empty() ? 0 : r[0].id;
  }
  std::vector<Record> frame(uint32_t depth, bool* none = nullptr) {
    client_.send(Command::GetFrame, CommandBuilder().u32(depth));
    auto reply = client_.readUntil(Report::Frame);
    if (!reply) return {};
    if (none) *none = reply->payload == std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF};
    diag::MessageReader r = reply->reader();
    if (r.readU32() != depth) return {};
    r.readU32();
    return recordsOf(r);
  }

  // The player's VM core (the tool reads only what the core guards with its own lock).
  coreplayer::PlayerAvmCore* core() const {
    return player ? dynamic_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get()) : nullptr;
  }

  uint32_t scriptId = 0;
  uint32_t frameCount = 0;
  coreplayer::CorePlayer* player = nullptr;

 private:
  DebuggerClient& client_;
};

class VmInspectionTest : public VmDebuggerTest {
 protected:
  // Plays the movie to the stop in `f` and runs the tool there; the player goes on when it is done.
  template <typename Tool>
  void atTheStopInF(Tool&& tool) {
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts, "", true);
    ASSERT_TRUE(movie.start());
    bool reached = false;
    playWhileTheToolTalks(movie, [&] {
      DebuggerClient client;
      Stopped stop(client);
      stop.player = movie.p;
      reached = stop.reachF(listener);
      if (reached) tool(client, stop);
      client.close();
    });
    ASSERT_TRUE(reached);
    player = movie.p;
    limitAfter = movie.p->scriptTimeLimitMs;
    dialogAfter = movie.p->disableScriptStuckDialog;
    if (auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get())) {
      suppressedAfter = core->scriptTimeoutSuppressed();
      armedAfter = core->timeoutState().armed;
      if (auto* vm = dynamic_cast<diag::PlayerVmDebugger*>(core->debugger())) watchesAfter = vm->watchCount();
    }
  }

  coreplayer::CorePlayer* player = nullptr;
  int32_t limitAfter = -1;
  bool dialogAfter = true;
  bool suppressedAfter = true;
  bool armedAfter = true;
  size_t watchesAfter = 99;
};

TEST_F(VmInspectionTest, MembersAreListedOnceWithTheirNamespacesAccessorsAndStatics) {
  std::vector<Record> self, sample, base, statics, dict, tree;
  uint64_t thisId = 0, sampleId = 0;
  atTheStopInF([&](DebuggerClient&, Stopped& stop) {
    self = stop.get(0, "this", diag::PlayerVmDebugger::kListMembers);
    thisId = self.empty() ? 0 : self[0].id;
    sample = stop.get(thisId, "sample",
                      diag::PlayerVmDebugger::kInvokeGetter | diag::PlayerVmDebugger::kListMembers);
    sampleId = sample.empty() ? 0 : sample[0].id;
    base = stop.get(thisId, "base",
                    diag::PlayerVmDebugger::kInvokeGetter | diag::PlayerVmDebugger::kListMembers);
    statics = stop.get(0, "dbgtest::Sample", diag::PlayerVmDebugger::kListMembers);
    dict = stop.get(thisId, "dict",
                    diag::PlayerVmDebugger::kInvokeGetter | diag::PlayerVmDebugger::kListMembers);
    tree = stop.get(thisId, "tree",
                    diag::PlayerVmDebugger::kInvokeGetter | diag::PlayerVmDebugger::kListMembers);
  });

  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0].name, "this");
  EXPECT_EQ(self[0].type, diag::kObjectType);
  EXPECT_NE(self[0].text.find("Main"), std::string::npos) << self[0].text;
  EXPECT_NE(named(self, "sample"), nullptr);

  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(sample[0].name, "sample");
  EXPECT_NE(sampleId, 0u);
  // The derived members hide the base's: one record each (the getter's value is the derived one, below).
  EXPECT_EQ(countNamed(sample, "describe"), 1);
  ASSERT_NE(named(sample, "describe"), nullptr);
  EXPECT_TRUE(named(sample, "describe")->function);
  EXPECT_EQ(countNamed(sample, "label"), 1);
  // The one record is the derived class's method, not the base's own (which a plain SampleBase lists).
  ASSERT_NE(named(base, "describe"), nullptr);
  EXPECT_NE(named(sample, "describe")->id, named(base, "describe")->id);
  ASSERT_NE(named(sample, "inherited"), nullptr);
  EXPECT_EQ(named(sample, "inherited")->text, "1");

  struct Expected {
    std::string name;  // a regular expression over the record's name
    uint32_t flags;
  };
  const Expected expected[] = {
      {"counter", 0},
      {"readOnly", diag::kGetterFlag | diag::kReadOnlyFlag},
      {"both", diag::kGetterFlag | diag::kSetterFlag},
      {".*@[0-9a-f]+::secret", diag::kPrivateScopeFlag},
      {"http://dbg\\.example/tags@[0-9a-f]+::tagged", diag::kNamespaceScopeFlag},
  };
  for (const Expected& e : expected) {
    const Record* found = nullptr;
    for (const Record& r : sample)
      if (std::regex_match(r.name, std::regex(e.name))) found = &r;
    ASSERT_NE(found, nullptr) << e.name;
    EXPECT_EQ(found->flags, e.flags) << e.name;
  }

  // The class's statics: its own, flagged static; neither "length" nor "prototype".
  ASSERT_FALSE(statics.empty());
  EXPECT_EQ(statics[0].type, diag::kObjectType);
  ASSERT_NE(named(statics, "instances"), nullptr);
  EXPECT_EQ(named(statics, "instances")->flags, diag::kStaticFlag);
  EXPECT_EQ(named(statics, "instances")->text, "2");
  ASSERT_NE(named(statics, "KIND"), nullptr);
  EXPECT_EQ(named(statics, "KIND")->flags, diag::kStaticFlag | diag::kConstantFlag | diag::kReadOnlyFlag);
  EXPECT_EQ(named(statics, "length"), nullptr);
  EXPECT_EQ(named(statics, "prototype"), nullptr);

  // A Dictionary keyed by an object lists the key by its identity text; an XML element its children.
  bool keyed = false;
  for (const Record& r : dict)
    if (r.name.find("Sample") != std::string::npos && r.text == "sampled" && (r.flags & diag::kDynamicFlag))
      keyed = true;
  EXPECT_TRUE(keyed);
  ASSERT_NE(named(tree, "0"), nullptr);
  ASSERT_NE(named(tree, "1"), nullptr);
  EXPECT_EQ(named(tree, "0")->flags, diag::kReadOnlyFlag);
  EXPECT_EQ(named(tree, "1")->type, diag::kObjectType);
}

TEST_F(VmInspectionTest, GettersRunUnderTheDebuggersLimitAndNamesResolveThroughTheirQualifiedForm) {
  std::vector<Record> readOnly, secretPlain, secretFull, forever, label, stale, bogus, uri, stopping;
  uint64_t sampleId = 0;
  std::vector<uint8_t> fiveBytes;
  int32_t breakpointSet = -1;
  std::vector<DebuggerMessage> beforeStopping;
  coreplayer::PlayerAvmCore::TimeoutState beforeForever{}, afterForever{};
  atTheStopInF([&](DebuggerClient& client, Stopped& stop) {
    const uint64_t thisId = stop.idOf(0, "this");
    // A breakpoint in a getter the tool's read runs: the read answers, with no second stop before it.
    client.send(Command::SetBreakpoint, CommandBuilder().u32(at(stop.scriptId, 30)));
    if (auto set = client.readUntil(Report::BreakpointsSet)) breakpointSet = int32_t(set->reader().readU32());
    stopping = stop.get(thisId, "stopping", diag::PlayerVmDebugger::kInvokeGetter, &beforeStopping);
    sampleId = stop.idOf(thisId, "sample");
    readOnly = stop.get(sampleId, "readOnly", diag::PlayerVmDebugger::kInvokeGetter);
    fiveBytes = stop.rawReply(Command::GetVariable, CommandBuilder().u64(sampleId).str("readOnly").u32(1),
                              Report::VariableValue);
    secretPlain = stop.get(sampleId, "secret", diag::PlayerVmDebugger::kInvokeGetter);
    // The listing's name for the private member reads it too.
    for (const Record& r : stop.get(sampleId, "", diag::PlayerVmDebugger::kListMembers))
      if (r.name.find("::secret") != std::string::npos)
        secretFull = stop.get(sampleId, r.name, diag::PlayerVmDebugger::kInvokeGetter);
    for (const Record& r : stop.get(sampleId, "", diag::PlayerVmDebugger::kListMembers))
      if (r.name.find("::tagged") != std::string::npos) {
        const size_t at = r.name.find('@');
        const uint64_t nsId =
            std::strtoull(r.name.substr(at + 1, r.name.find("::") - at - 1).c_str(), nullptr, 16);
        uri = stop.get(nsId, "uri", 0);
      }
    // The core's time-out state is read under its own lock while the player stands still.
    beforeForever = stop.core()->timeoutState();
    forever = stop.get(sampleId, "forever", diag::PlayerVmDebugger::kInvokeGetter);
    afterForever = stop.core()->timeoutState();
    label = stop.get(sampleId, "label", diag::PlayerVmDebugger::kInvokeGetter);
    bogus = stop.get(sampleId ^ 0x10, "", 0);
  });

  EXPECT_EQ(breakpointSet, 1);
  ASSERT_EQ(stopping.size(), 1u);
  EXPECT_EQ(stopping[0].text, "11");
  EXPECT_EQ(stopping[0].flags, 0u);
  for (const DebuggerMessage& m : beforeStopping)
    EXPECT_FALSE(m.is(Report::Break) || m.is(Report::BreakStack)) << "a stop inside the tool's own read";

  ASSERT_EQ(readOnly.size(), 1u);
  EXPECT_EQ(readOnly[0].type, diag::kNumberType);
  EXPECT_EQ(readOnly[0].text, "5");
  CommandBuilder five;
  five.u64(sampleId).str("readOnly").u16(diag::kNumberType).u32(0).str("5");
  EXPECT_EQ(fiveBytes, five.bytes());

  ASSERT_EQ(secretPlain.size(), 1u);
  EXPECT_EQ(secretPlain[0].text, "7") << "the plain name finds the private member";
  ASSERT_EQ(secretFull.size(), 1u);
  EXPECT_EQ(secretFull[0].text, "7");
  ASSERT_EQ(uri.size(), 1u);
  EXPECT_EQ(uri[0].text, "http://dbg.example/tags");

  // The getter that never returns ends after the debugger's 40 ms with the time-out's text.
  ASSERT_EQ(forever.size(), 1u);
  EXPECT_EQ(forever[0].type, diag::kStringType);
  EXPECT_EQ(forever[0].flags, diag::kExceptionTextFlag);
  EXPECT_NE(forever[0].text.find("1502"), std::string::npos) << forever[0].text;
  EXPECT_EQ(limitAfter, coreplayer::PlayerAvmCore::kDefaultScriptTimeoutMs)
      << "the player's own limit is back";
  EXPECT_FALSE(dialogAfter);
  EXPECT_FALSE(suppressedAfter);
  // The getter's own watchdog (40 ms on the real clock) is gone with it: the stopped script's is back as it
  // was, held still by the stop, so the resumed frame is not cut short; once the player ran on, none is
  // armed.
  EXPECT_TRUE(beforeForever.armed && beforeForever.paused);
  EXPECT_EQ(afterForever.armed, beforeForever.armed);
  EXPECT_EQ(afterForever.paused, beforeForever.paused);
  EXPECT_EQ(afterForever.realClock, beforeForever.realClock);
  EXPECT_EQ(afterForever.deadline, beforeForever.deadline);
  EXPECT_FALSE(armedAfter);

  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].text, "derived");

  // An id that names nothing sent during this stop is undefined.
  ASSERT_EQ(bogus.size(), 1u);
  EXPECT_EQ(bogus[0].type, diag::kUndefinedType);
}

TEST_F(VmInspectionTest, EachTypeCodeOfAVariableRecordIsWrittenByteForByte) {
  uint64_t thisId = 0, sampleId = 0, nsId = 0;
  std::vector<uint8_t> boolean, object, function, ns, null, undefined;
  std::vector<Record> objectRead, functionRead;
  atTheStopInF([&](DebuggerClient&, Stopped& stop) {
    auto raw = [&](uint64_t parent, std::string_view name, uint32_t flags) {
      return stop.rawReply(Command::GetVariable, CommandBuilder().u64(parent).str(name).u32(flags),
                           Report::VariableValue);
    };
    thisId = stop.idOf(0, "this");
    sampleId = stop.idOf(thisId, "sample");
    for (const Record& r : stop.get(sampleId, "", diag::PlayerVmDebugger::kListMembers))
      if (r.name.find("::tagged") != std::string::npos) {
        const size_t at = r.name.find('@');
        nsId = std::strtoull(r.name.substr(at + 1, r.name.find("::") - at - 1).c_str(), nullptr, 16);
      }
    boolean = raw(sampleId, "ready", 1);
    object = raw(thisId, "sample", 1);
    objectRead = stop.get(thisId, "sample", 1);
    function = raw(sampleId, "describe", 1);
    functionRead = stop.get(sampleId, "describe", 1);
    ns = raw(nsId, "", 0);
    null = raw(sampleId, "nothing", 1);
    undefined = raw(sampleId, "missing", 1);
  });

  ASSERT_EQ(objectRead.size(), 1u);
  EXPECT_TRUE(std::regex_match(objectRead[0].text, std::regex("dbgtest::Sample@[0-9a-f]+")))
      << objectRead[0].text;
  ASSERT_EQ(functionRead.size(), 1u);
  ASSERT_NE(nsId, 0u);
  struct Case {
    const char* what;
    const std::vector<uint8_t>& bytes;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"boolean", boolean,
       CommandBuilder().u64(sampleId).str("ready").u16(diag::kBooleanType).u32(0).u8(1).bytes()},
      {"object", object,
       CommandBuilder()
           .u64(thisId)
           .str("sample")
           .u16(diag::kObjectType)
           .u32(0)
           .u64(sampleId)
           .u32(0)
           .u16(0)
           .u16(0)
           .str(objectRead[0].text)
           .bytes()},
      {"function", function,
       CommandBuilder()
           .u64(sampleId)
           .str("describe")
           .u16(diag::kObjectType)
           .u32(0)
           .u64(functionRead[0].id)
           .u32(0)
           .u16(1)
           .u16(0)
           .str(functionRead[0].text)
           .bytes()},
      {"namespace", ns,
       CommandBuilder()
           .u64(nsId)
           .str("")
           .u16(diag::kNamespaceType)
           .u32(0)
           .u64(nsId)
           .u32(0)
           .u16(0)
           .u16(0)
           .str("Namespace@" + std::to_string(nsId))
           .bytes()},
      {"null", null, CommandBuilder().u64(sampleId).str("nothing").u16(diag::kNullType).u32(0).bytes()},
      {"undefined", undefined,
       CommandBuilder().u64(sampleId).str("missing").u16(diag::kUndefinedType).u32(0).bytes()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
  EXPECT_NE(functionRead[0].id, sampleId);
}

TEST_F(VmInspectionTest, AFrameListsItsVariablesAndTheToolChangesThem) {
  std::vector<Record> before, after, caller;
  bool beyond = false, last = false;
  std::vector<Record> thisOnly;
  std::vector<DebuggerMessage> changes;
  atTheStopInF([&](DebuggerClient& client, Stopped& stop) {
    before = stop.frame(0);
    thisOnly = stop.get(0, "THIS", 0);
    client.send(Command::SetVariable, CommandBuilder().u64(0).str("y").str("number").str("41"));
    client.send(Command::SetVariable, CommandBuilder().u64(0).str("x").str("number").str("8"));
    for (int i = 0; i < 2; i++)
      if (auto m = client.readUntil(Report::VariableRaw)) changes.push_back(std::move(*m));
    after = stop.frame(0);
    caller = stop.frame(1);
    stop.frame(stop.frameCount, &beyond);
    stop.frame(stop.frameCount - 1, &last);
  });

  std::vector<std::string> names;
  for (const Record& r : before) names.push_back(r.name);
  ASSERT_GE(names.size(), 7u);
  const std::vector<std::string> head = {"frame", "this", "y", "$arguments", "x", "$scopechain", "0"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7), head);
  EXPECT_EQ(named(before, "frame")->text, "0");
  EXPECT_EQ(named(before, "$arguments")->text, "1");
  EXPECT_EQ(named(before, "x")->text, "4");
  EXPECT_EQ(named(before, "$scopechain")->text, "0");
  // The unnamed local of `f` is left out (it would follow "y"); the scope entries run from the innermost
  // class to the global object, numbered on.
  ASSERT_NE(named(before, "1"), nullptr);
  EXPECT_EQ(named(before, "0")->text, "dbgtest::Main");
  EXPECT_EQ(named(before, "0")->flags, diag::kClassScopeEntryFlag);
  EXPECT_EQ(named(before, "1")->text, "vexil.display::MovieClip");
  EXPECT_EQ(named(before, "1")->flags, diag::kClassScopeEntryFlag);
  EXPECT_EQ(named(before, "1")->parent, named(before, "frame")->parent);
  EXPECT_EQ(before.back().text.substr(0, 7), "global@") << before.back().name;
  EXPECT_EQ(before.back().flags, 0u);
  for (size_t i = 6; i < before.size(); i++) EXPECT_EQ(before[i].name, std::to_string(i - 6));
  EXPECT_EQ(named(before, "frame")->parent, named(before, "x")->parent);
  ASSERT_EQ(thisOnly.size(), 1u);
  EXPECT_EQ(thisOnly[0].id, named(before, "this")->id);

  EXPECT_EQ(named(after, "y")->text, "41");
  EXPECT_EQ(named(after, "x")->text, "8");
  ASSERT_EQ(changes.size(), 2u);
  diag::MessageReader r = changes[0].reader();
  EXPECT_EQ(r.readU64(), 0u);
  EXPECT_EQ(r.readString(), "y");

  EXPECT_EQ(named(caller, "frame")->text, "1");
  EXPECT_TRUE(beyond) << "a depth equal to the frame count is no frame";
  EXPECT_FALSE(last);
}

TEST_F(VmInspectionTest, CallsAndOperatorsAnswerTheirResultOrTheErrorsText) {
  std::vector<Record> none, two, many, sum, isMain, isNumber, asString, asNumber, refused;
  atTheStopInF([&](DebuggerClient& client, Stopped& stop) {
    const uint64_t thisId = stop.idOf(0, "this");
    const std::string sample = std::to_string(stop.idOf(thisId, "sample"));
    auto call = [&](const std::string& function, uint32_t argc, const std::vector<std::string>& args) {
      CommandBuilder b;
      b.u32(0).u32(0).str("object").str(sample).str(function).u32(argc);
      for (const std::string& a : args) b.str("number").str(a);
      client.send(Command::CallFunction, b);
      auto reply = client.readUntil(Report::CallResult);
      if (!reply) return std::vector<Record>{};
      diag::MessageReader r = reply->reader();
      return recordsOf(r);
    };
    none = call("countArguments", 0, {});
    two = call("countArguments", 2, {"1", "2"});
    many = call("countArguments", 2000, std::vector<std::string>(2000, "3"));
    sum = call("sum", 2, {"3", "4"});
    refused = call("countArguments", 1000, {"1"});
    auto op = [&](uint8_t which, std::string lt, std::string lv, std::string rt, std::string rv) {
      client.send(Command::EvaluateOperator,
                  CommandBuilder().u32(77).u8(which).str(lt).str(lv).str(rt).str(rv));
      auto reply = client.readUntil(Report::OperatorResult);
      if (!reply) return std::vector<Record>{};
      diag::MessageReader r = reply->reader();
      if (r.readU32() != 77) return std::vector<Record>{};
      return recordsOf(r);
    };
    const std::string mainClass = std::to_string(stop.idOf(0, "Main"));
    const std::string stringClass = std::to_string(stop.idOf(0, "String"));
    isMain = op(diag::PlayerVmDebugger::kIs, "object", std::to_string(thisId), "object", mainClass);
    isNumber = op(diag::PlayerVmDebugger::kIs, "object", std::to_string(thisId), "number", "3");
    asString = op(diag::PlayerVmDebugger::kAs, "string", "text", "object", stringClass);
    asNumber = op(diag::PlayerVmDebugger::kAs, "number", "3", "object", stringClass);
  });

  struct Case {
    const char* what;
    const std::vector<Record>& records;
    uint16_t type;
    std::string text;
  };
  const Case cases[] = {
      {"receiver only", none, diag::kNumberType, "0"},
      {"two arguments", two, diag::kNumberType, "2"},
      {"from the alloca segments", many, diag::kNumberType, "2000"},
      {"declared parameters", sum, diag::kNumberType, "7"},
      {"is of its class", isMain, diag::kBooleanType, "true"},
      {"as String of a string", asString, diag::kStringType, "text"},
      {"as String of a number", asNumber, diag::kNullType, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.records.size(), 1u) << c.what;
    EXPECT_EQ(c.records[0].type, c.type) << c.what;
    EXPECT_EQ(c.records[0].text, c.text) << c.what;
    EXPECT_EQ(c.records[0].flags, 0u) << c.what;
  }
  EXPECT_EQ(none[0].name, "countArguments");
  EXPECT_TRUE(refused.empty()) << "a count the payload cannot hold runs nothing";
  ASSERT_EQ(isNumber.size(), 1u);
  EXPECT_EQ(isNumber[0].flags, diag::kExceptionTextFlag);
  EXPECT_NE(isNumber[0].text.find("1041"), std::string::npos) << isNumber[0].text;
}

TEST_F(VmInspectionTest, AWatchedSlotStopsTheLineAfterItChangedComparedWithTheValueAtTheResume) {
  diag::PlayerVmDebugger::WatchAnswer first, second, odd, removed, missing;
  uint32_t watchStop = 0, scriptId = 0;
  int32_t reason = -1;
  std::vector<Record> stale;
  auto answerOf = [](const std::optional<DebuggerMessage>& m) {
    diag::PlayerVmDebugger::WatchAnswer a;
    if (!m) return a;
    diag::MessageReader r = m->reader();
    a.ok = r.readU16() != 0;
    a.previousKind = r.readU16();
    a.previousTag = r.readU16();
    return a;
  };
  atTheStopInF([&](DebuggerClient& client, Stopped& stop) {
    scriptId = stop.scriptId;
    const uint64_t thisId = stop.idOf(0, "this");
    const uint64_t sampleId = stop.idOf(thisId, "sample");
    auto watch = [&](uint16_t kind, uint16_t tag) {
      client.send(Command::AddWatchWide, CommandBuilder().u64(sampleId).str("counter").u16(kind).u16(tag));
      return answerOf(client.readUntil(Report::WatchWide));
    };
    first = watch(2, 5);
    second = watch(2, 6);
    odd = watch(3, 7);
    // Changed by the tool during the stop: the watch compares with the value at the resume.
    client.send(Command::SetVariable, CommandBuilder().u64(sampleId).str("counter").str("number").str("3"));
    client.send(Command::Continue);
    watchStop = nextStop(client);
    reason = askBreakReason(client);
    stale = stop.get(sampleId, "counter", 1);
    client.send(Command::RemoveWatchWide,
                CommandBuilder().u64(stop.idOf(stop.idOf(0, "this"), "sample")).str("counter"));
    removed = answerOf(client.readUntil(Report::WatchWide));
    client.send(Command::RemoveWatchWide, CommandBuilder().u64(sampleId).str("nothing"));
    missing = answerOf(client.readUntil(Report::WatchWide));
  });

  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.previousTag, 0);
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.previousKind, 2);
  EXPECT_EQ(second.previousTag, 5) << "one watch, its previous tag answered";
  EXPECT_EQ(watchesAfter, 0u) << "the one removal left no second watch of the member behind";
  EXPECT_FALSE(odd.ok) << "a kind with bit 0 is refused";
  // Lines 21, 22 and 10 pass (the value the tool stored is the one compared); line 11 stores 9, so the
  // event of line 12 stops.
  EXPECT_EQ(watchStop, at(scriptId, 12));
  EXPECT_EQ(reason, diag::PlayerDebugger::kWatch);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].type, diag::kUndefinedType) << "ids of the last stop name nothing now";
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.previousKind, 2);
  EXPECT_EQ(removed.previousTag, 6);
  EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace tarro::testing
