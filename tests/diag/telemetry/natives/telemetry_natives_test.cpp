// The Telemetry class as a movie's code calls it, in a test player whose telemetry session talks to the
// in-process peer on the virtual clock: command handlers registered by script and called for the peer's
// requests, the scripts' metrics and spans, the session clock and the connection state; and the telemetry
// values of a request as the script values a handler receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "diag/telemetry/natives/script_commands.h"
#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_dictionary.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_object.h"
#include "nativestest_movie/nativestest_movie_natives.h"
#include "net/security/security_context.h"
#include "net/security/security_services.h"
#include "net/url/url_resolution.h"
#include "platform/host/clock.h"
#include "player/core/util/c_string.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/diag/telemetry/telemetry_peer.h"
#include "tests/natives/support/natives_world.h"
#include "tests/net/security/secure_avm_parts.h"
#include "tests/support/platform_movie.h"
#include "tests/support/receiver_probe.h"
#include "tests/support/silent_debugger.h"
#include "tlmnatives_movie/tlmnatives_movie_natives.h"
#include "vm/core/class_alias.h"
#include "vm/core/sampler.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/date_object.h"
#include "vm/lib/vector_class.h"

namespace natives_testing {
namespace {

using diag::TlmValue;
using tlmtest::Message;

// What the player is built with: the real parts with the security layer's table, a telemetry file naming a
// host, and the peer's end of the socket; made before the world's player.
struct TelemetryPlayerParts {
  explicit TelemetryPlayerParts(const char* config) { scope.writeConfig(config); }
  host::ScopedVirtualClock clock{0, 1.5e12};
  tarro::testing::SecureAvmParts parts;
  tlmtest::PeerEnd peer;
  tlmtest::TelemetryPeerScope scope{&peer};
};

class TelemetryNativesTest : public TelemetryPlayerParts, public NativesWorld {
 protected:
  explicit TelemetryNativesTest(const char* config = "TelemetryAddress=127.0.0.1\n")
      : TelemetryPlayerParts(config),
        NativesWorld(parts),
        withTelemetry(std::strstr(config, "TelemetryAddress")) {}
  void SetUp() override {
    NativesWorld::SetUp();
    static korvex::CompiledLibraryRecord* const records[] = {&nativestest_movie::record,
                                                             &tlmnatives_movie::record};
    korvex::setCompiledLibraryList(records, 2);
    run([&] {
      // The block's code runs in the application's sandbox.
      auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(player->securityServices());
      ASSERT_NE(services, nullptr);
      movie->securityContext = appContext = services->table().getContextForUrl(
          coreplayer::UrlResolution("app:/tlmnatives.swf", nullptr, false), 23);
      keep[25] = appContext;
      // A debugger present when the block loads gives its methods call-stack nodes and invocation counters.
      if (debuggerAtLoad) {
        debugger = std::make_unique<tarro::support::SilentDebugger>(core);
        core->setDebugger(debugger.get());
      }
      tarro::support::loadMovieBlock(core, movie, tlmnatives_movie::record);
    });
    session = dynamic_cast<diag::TelemetrySession*>(player->telemetryObject());
    telemetry = dynamic_cast<diag::PlayerTelemetry*>(player->playerTelemetryObject());
    if (!withTelemetry) return;
    ASSERT_NE(session, nullptr);
    ASSERT_NE(telemetry, nullptr);
    pump();  // the peer accepts
  }

  void TearDown() override {
    if (debugger) {
      core->setDebugger(nullptr);
      run([&] { debugger.reset(); });
    }
    NativesWorld::TearDown();
  }

  Atom commands() { return movieClass("tlmnatives.Commands")->toAtom(); }
  // A static member of the movie's Commands, called as the movie's code; thrown errors land in `thrown`.
  int32_t calls(const char* member, std::initializer_list<Atom> args, Atom* result = nullptr) {
    int32_t error = -1;
    run([&] {
      error = errorOf([&] {
        Atom r = call(commands(), member, args);
        if (result) *result = r;
      });
    });
    return error;
  }
  bool registers(const char* name, const char* handler) {
    Atom result = korvex::kUndefinedAtom;
    run([&] {
      EXPECT_EQ(errorOf([&] {
                  result = call(commands(), "register", {str(name), get(commands(), handler)});
                }),
                -1);
    });
    return result == korvex::kTrueAtom;
  }
  // One pass of the connection: input, the requests, then the output.
  void pump() {
    run([&] {
      session->transport()->pass();
      session->processCommands();
      session->flush();
      session->transport()->pass();
    });
  }
  // What the peer received since the last call, decoded.
  std::vector<Message> fresh() {
    pump();
    tlmtest::Bytes bytes(peer.received.begin() + long(seen), peer.received.end());
    seen = peer.received.size();
    return decoder.decode(bytes);
  }
  std::vector<Message> replies() {
    std::vector<Message> out;
    for (Message& m : fresh())
      if (m.cls == ".response") out.push_back(m);
    return out;
  }

  const bool withTelemetry;
  bool debuggerAtLoad = false;
  std::unique_ptr<tarro::support::SilentDebugger> debugger;
  diag::TelemetrySession* session = nullptr;
  diag::PlayerTelemetry* telemetry = nullptr;
  coreplayer::SecurityContext* appContext = nullptr;
  tlmtest::Peer decoder;
  size_t seen = 0;
};

double numberOf(const diag::TlmValue* v) {
  return !v ? NAN : v->type() == diag::kTlmInteger ? double(v->asInt()) : v->asDouble();
}

// A reply's result and error: {code, message, data}, or code 0 for a null error.
struct Reply {
  const diag::TlmValue* result;
  int32_t code;
  std::string message;
  int32_t id;
  // The error's third field: whether the error has one and it is null.
  bool nullData = false;
};

Reply replyOf(const Message& m) {
  Reply r{m.member("result"), 0, "", int32_t(numberOf(m.member("id")))};
  const diag::TlmValue* error = m.member("error");
  if (error && error->type() == diag::kTlmObject) {
    auto* e = static_cast<diag::TlmGenericObject*>(error->asCounted());
    r.code = int32_t(numberOf(&e->sealedValue(0)));
    if (const char* text = e->sealedValue(1).asText()) r.message = text;
    r.nullData = e->sealedCount() == 3 && e->sealedValue(2).type() == diag::kTlmNull;
  }
  return r;
}

TEST_F(TelemetryNativesTest, HandlersAnswerOnlyOnceTheDetailedMetricsStarted) {
  ASSERT_TRUE(registers("ping", "answer"));
  fresh();
  peer.request("ping", {}, 3);
  std::vector<Message> early = replies();
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(replyOf(early[0]).code, -2);
  EXPECT_EQ(replyOf(early[0]).message, "Invalid method");
  EXPECT_TRUE(replyOf(early[0]).nullData);
  peer.request("ping", {}, -1);
  EXPECT_TRUE(replies().empty()) << "without an id nothing is answered";

  telemetry->startDetailedMetrics(nullptr);
  ASSERT_TRUE(registers("fail", "fail"));
  ASSERT_TRUE(registers("text", "throwText"));
  ASSERT_TRUE(registers("long", "failLong"));
  const struct {
    const char* method;
    double result;  // NaN: null
    int32_t code;
    const char* message;
  } cases[] = {
      {"ping", 42, 0, ""},
      {"instance", 42, 0, ""},
      {"fail", NAN, 1234, "bad"},
      {"text", NAN, -1, "Unknown error"},
      {"nobody", NAN, -2, "Invalid method"},
  };
  // A handler only the table holds: a method closure of an object nothing else keeps, through a collection
  // and a reap of the zero-count objects.
  run([&] {
    Atom ok = 0;
    EXPECT_EQ(errorOf([&] {
                ok = call(commands(), "register",
                          {str("instance"), get(construct(movieClass("tlmnatives.Commands")), "reply")});
              }),
              -1);
    EXPECT_EQ(ok, korvex::kTrueAtom);
  });
  collect();
  peer.request("instance", {}, 3);
  std::vector<Message> instanceReplies = replies();
  ASSERT_EQ(instanceReplies.size(), 1u);
  EXPECT_EQ(replyOf(instanceReplies[0]).code, 0) << replyOf(instanceReplies[0]).message;
  EXPECT_EQ(numberOf(replyOf(instanceReplies[0]).result), 42);
  // An Error's message of 163 840 characters comes back cut to 64 KiB.
  peer.request("long", {}, 4);
  std::vector<Message> cut = replies();
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(replyOf(cut[0]).code, 7);
  EXPECT_EQ(replyOf(cut[0]).message.size(), diag::ScriptCommands::kMaxErrorMessageBytes);
  EXPECT_EQ(replyOf(cut[0]).message.substr(0, 12), "012345678901");
  for (const auto& c : cases) {
    peer.request(c.method, {}, 3);
    std::vector<Message> got = replies();
    ASSERT_EQ(got.size(), 1u) << c.method;
    Reply r = replyOf(got[0]);
    EXPECT_EQ(r.id, 3) << c.method;
    EXPECT_EQ(r.code, c.code) << c.method;
    EXPECT_EQ(r.message, c.message) << c.method;
    if (c.code) EXPECT_TRUE(r.nullData) << c.method << ": the error's third field is null";
    if (std::isnan(c.result))
      EXPECT_TRUE(!r.result || r.result->type() == diag::kTlmNull) << c.method;
    else
      EXPECT_EQ(numberOf(r.result), c.result) << c.method;
  }
}

// A handler that gives its params back: what the peer sent comes back as the peer sent it.
TEST_F(TelemetryNativesTest, AHandlersResultGoesBackConverted) {
  telemetry->startDetailedMetrics(nullptr);
  ASSERT_TRUE(registers("echo", "echo"));
  fresh();
  peer.request("echo", {TlmValue::text("hello")}, 7);
  std::vector<Message> got = replies();
  ASSERT_EQ(got.size(), 1u);
  const diag::TlmValue* result = got[0].member("result");
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->type(), diag::kTlmArray);
  auto* array = static_cast<diag::TlmArray*>(result->asCounted());
  ASSERT_EQ(array->denseCount(), 1u);
  array->dense().setReadPosition(0);
  TlmValue first;
  ASSERT_TRUE(array->dense().readValue(&first));
  EXPECT_STREQ(first.asText(), "hello");
}

// A request whose params array holds itself reaches the handler as one array holding itself, and the
// handler's giving it back is written with a back reference: the peer decodes the same cycle.
TEST_F(TelemetryNativesTest, ACyclicRequestComesBackAsTheSameCycle) {
  telemetry->startDetailedMetrics(nullptr);
  ASSERT_TRUE(registers("echo", "echo"));
  fresh();
  // {method "echo", params p where p = [p], id 9}: the params array is the message's second object, so
  // its element refers back to object 1.
  tlmtest::Bytes request = tlmtest::hex(
      "0A 33 11 2E 72 65 71 75 65 73 74 0D 6D 65 74 68 6F 64 0D 70 61 72 61 6D 73 05 69 64 "
      "06 09 65 63 68 6F 09 03 01 09 02 04 09");
  peer.toSend.insert(peer.toSend.end(), request.begin(), request.end());
  std::vector<Message> got = replies();
  ASSERT_EQ(got.size(), 1u);
  Reply r = replyOf(got[0]);
  EXPECT_EQ(r.id, 9);
  EXPECT_EQ(r.code, 0) << r.message;
  ASSERT_TRUE(r.result && r.result->type() == diag::kTlmArray);
  auto* array = static_cast<diag::TlmArray*>(r.result->asCounted());
  ASSERT_EQ(array->denseCount(), 1u);
  array->dense().setReadPosition(0);
  TlmValue first;
  ASSERT_TRUE(array->dense().readValue(&first));
  ASSERT_EQ(first.type(), diag::kTlmArray);
  EXPECT_EQ(first.asCounted(), array) << "the element is the array itself";
}

// A result of a class registered under an alias goes out with the alias and the sealed members the object
// serialiser writes.
TEST_F(TelemetryNativesTest, AnAliasedResultKeepsItsClassAndMembers) {
  telemetry->startDetailedMetrics(nullptr);
  run([&] {
    toplevel->classAliases()->registerClassAlias(toplevel, name("commands.alias"),
                                                 movieClass("tlmnatives.Commands"), nullptr);
  });
  ASSERT_TRUE(registers("labelled", "labelled"));
  fresh();
  peer.request("labelled", {}, 5);
  std::vector<Message> got = replies();
  ASSERT_EQ(got.size(), 1u);
  const diag::TlmValue* result = got[0].member("result");
  ASSERT_TRUE(result && result->type() == diag::kTlmObject);
  auto* labelled = static_cast<diag::TlmGenericObject*>(result->asCounted());
  EXPECT_STREQ(labelled->traits()->className(), "commands.alias");
  ASSERT_EQ(labelled->traits()->memberCount(), 1u);
  EXPECT_STREQ(labelled->traits()->memberName(0), "label");
  EXPECT_STREQ(labelled->sealedValue(0).asText(), "hi");
  EXPECT_FALSE(labelled->traits()->isDynamic());

  // Several members, its own and its base's, in the order the object serialiser writes them: the members
  // of a Record that ByteArray's writeObject gives, as a peer reads them.
  run([&] {
    toplevel->classAliases()->registerClassAlias(toplevel, name("commands.record"),
                                                 movieClass("tlmnatives.Record"), nullptr);
  });
  tlmtest::Bytes serialised;
  run([&] {
    Atom bytes = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    keep[23] = object(bytes);
    EXPECT_EQ(errorOf([&] { call(bytes, "writeObject", {construct(movieClass("tlmnatives.Record"))}); }), -1)
        << text(thrown);
    for (uint32_t i = 0, n = uint32_t(number(get(bytes, "length"))); i < n; i++)
      serialised.push_back(uint8_t(number(object(bytes)->getUintProperty(i))));
  });
  tlmtest::Peer reader;
  std::vector<Message> written = reader.decode(serialised);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].cls, "commands.record");
  auto memberNames = [](const diag::TlmGenericObject* o) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < o->traits()->memberCount(); i++) names.push_back(o->traits()->memberName(i));
    return names;
  };
  std::vector<std::string> order = memberNames(written[0].object);
  ASSERT_EQ(order.size(), 4u) << ::testing::PrintToString(order);

  ASSERT_TRUE(registers("record", "record"));
  fresh();
  peer.request("record", {}, 6);
  got = replies();
  ASSERT_EQ(got.size(), 1u);
  result = got[0].member("result");
  ASSERT_TRUE(result && result->type() == diag::kTlmObject);
  auto* record = static_cast<diag::TlmGenericObject*>(result->asCounted());
  EXPECT_STREQ(record->traits()->className(), "commands.record");
  EXPECT_EQ(memberNames(record), order);
  std::map<std::string, std::string> values;
  for (uint32_t i = 0; i < record->sealedCount(); i++) {
    const diag::TlmValue& v = record->sealedValue(i);
    values[record->traits()->memberName(i)] = v.asText() ? v.asText() : std::to_string(int(numberOf(&v)));
  }
  EXPECT_EQ(values, (std::map<std::string, std::string>{
                        {"zulu", "z"}, {"alpha", "7"}, {"kept", "k"}, {"text", "k"}}));
}

// An exception raised while the handler's result is converted is answered as if the handler had thrown it.
TEST_F(TelemetryNativesTest, AFaultConvertingTheResultIsTheHandlersError) {
  telemetry->startDetailedMetrics(nullptr);
  run([&] {
    toplevel->classAliases()->registerClassAlias(toplevel, name("faulty.alias"),
                                                 movieClass("tlmnatives.Faulty"), nullptr);
  });
  ASSERT_TRUE(registers("faulty", "faulty"));
  fresh();
  peer.request("faulty", {}, 6);
  std::vector<Message> got = replies();
  ASSERT_EQ(got.size(), 1u);
  Reply r = replyOf(got[0]);
  EXPECT_EQ(r.id, 6);
  EXPECT_EQ(r.code, 99);
  EXPECT_EQ(r.message, "unreadable");
  EXPECT_TRUE(!r.result || r.result->type() == diag::kTlmNull);
  peer.request("faulty", {}, 7);
  EXPECT_EQ(replies().size(), 1u) << "the command loop goes on";
}

// An object's dynamic members leave out empty names and Functions; with ObjectEncoding's dynamic property
// writer set, they are the pairs the writer writes (empty names left out too); what the writer throws is
// absorbed, the pairs before it stand.
TEST_F(TelemetryNativesTest, TheDynamicPropertyWriterGivesTheDynamicMembers) {
  telemetry->startDetailedMetrics(nullptr);
  ASSERT_TRUE(registers("plain", "plain"));
  const struct {
    const char* writerClass;  // "": none
    std::vector<std::pair<std::string, double>> members;
  } cases[] = {
      {"", {{"a", 1}}},
      {"tlmnatives.PairWriter", {{"only", 1}}},
      {"tlmnatives.FailingWriter", {{"before", 3}}},
  };
  Atom encoding = 0;
  run([&] { encoding = toplevel->builtinClass(scripts_core_ids::kClass_ObjectEncoding)->toAtom(); });
  for (const auto& c : cases) {
    run([&] {
      Atom writer = *c.writerClass ? construct(movieClass(c.writerClass)) : korvex::kNullObjectAtom;
      EXPECT_EQ(errorOf([&] { set(encoding, "dynamicPropertyWriter", writer); }), -1) << text(thrown);
    });
    fresh();
    peer.request("plain", {}, 8);
    std::vector<Message> got = replies();
    ASSERT_EQ(got.size(), 1u) << c.writerClass;
    Reply r = replyOf(got[0]);
    EXPECT_EQ(r.code, 0) << c.writerClass << ": " << r.message;
    ASSERT_TRUE(r.result && r.result->type() == diag::kTlmObject) << c.writerClass;
    auto* object = static_cast<diag::TlmGenericObject*>(r.result->asCounted());
    std::vector<std::pair<std::string, double>> members;
    for (uint32_t i = 0; i < object->dynamicCount(); i++)
      members.emplace_back(object->dynamicKey(i), numberOf(&object->dynamicValue(i)));
    EXPECT_EQ(members, c.members) << c.writerClass;
  }
  run([&] { set(encoding, "dynamicPropertyWriter", korvex::kNullObjectAtom); });
}

TEST_F(TelemetryNativesTest, RegistrationRules) {
  EXPECT_TRUE(registers("ping", "answer"));
  EXPECT_FALSE(registers("ping", "echo")) << "the name is taken";
  EXPECT_EQ(calls("register", {str(".ping"), get(commands(), "answer")}), 2004);
  EXPECT_EQ(calls("register", {korvex::kNullObjectAtom, get(commands(), "answer")}), 2004);
  Atom result = korvex::kUndefinedAtom;
  EXPECT_EQ(calls("register", {str("none"), korvex::kNullObjectAtom}, &result), -1);
  EXPECT_EQ(result, korvex::kFalseAtom) << "a null handler";
  // The handler is declared a Function: an object that is none is refused as the argument is coerced, and
  // nothing is registered.
  Atom notAFunction = 0;
  run([&] {
    notAFunction = construct(movieClass("tlmnatives.Commands"));
    keep[23] = object(notAFunction);
  });
  EXPECT_EQ(calls("registerAny", {str("object"), notAFunction}), 1034);
  // A native caller passes no coercion: the native itself answers false for what is no Function.
  run([&] {
    auto* telemetryClass = dynamic_cast<coreplayer::TelemetryClass*>(movieClass("vexil.profiler::Telemetry"));
    ASSERT_NE(telemetryClass, nullptr);
    EXPECT_FALSE(scripts_platform::natives::Telemetry_static_registerCommandHandler(
        telemetryClass, name("object"), reinterpret_cast<korvex::FunctionObject*>(object(notAFunction))));
  });
  EXPECT_TRUE(registers("object", "answer")) << "the name is still free";
  EXPECT_EQ(calls("unregister", {str("never")}, &result), -1);
  EXPECT_EQ(result, korvex::kTrueAtom);
  EXPECT_EQ(calls("unregister", {str("ping")}, &result), -1);
  EXPECT_EQ(result, korvex::kTrueAtom);
  EXPECT_TRUE(registers("ping", "echo")) << "free again";
}

TEST_F(TelemetryNativesTest, SpanMarkerAndConnectionFollowTheSession) {
  Atom first = 0, second = 0, connected = 0;
  ASSERT_EQ(calls("marker", {}, &first), -1);
  host::VirtualClock::advanceBy(10 * host::kNanosPerMilli);
  ASSERT_EQ(calls("marker", {}, &second), -1);
  EXPECT_EQ(number(second) - number(first), 10000);
  ASSERT_EQ(calls("connected", {}, &connected), -1);
  EXPECT_EQ(connected, korvex::kTrueAtom);
  session->setActive(false);
  ASSERT_EQ(calls("marker", {}, &first), -1);
  EXPECT_EQ(number(first), 0) << "without an active session";
  session->setActive(true);
}

TEST_F(TelemetryNativesTest, MetricsAndSpansGoOutOnceCustomMetricsStarted) {
  EXPECT_EQ(calls("send", {str(".reserved"), integer(1)}), -1) << "nothing happens before the start";
  EXPECT_EQ(calls("send", {str("m"), integer(5)}), -1);
  std::vector<Message> before = fresh();
  for (const Message& m : before) EXPECT_NE(m.name, "m");

  telemetry->startDetailedMetrics(nullptr);
  EXPECT_EQ(calls("send", {str(".reserved"), integer(1)}), 2004);
  EXPECT_EQ(calls("send", {korvex::kNullObjectAtom, integer(1)}), 2004);
  fresh();
  EXPECT_EQ(calls("send", {str("m"), integer(5)}), -1);
  Atom start = 0;
  ASSERT_EQ(calls("marker", {}, &start), -1);
  host::VirtualClock::advanceBy(5 * host::kNanosPerMilli);
  EXPECT_EQ(calls("span", {str("plain"), start, korvex::kNullObjectAtom}), -1);
  EXPECT_EQ(calls("span", {str("valued"), start, str("v")}), -1);
  std::vector<Message> m = fresh();
  std::vector<std::string> seenNames;
  for (const Message& message : m) seenNames.push_back(message.cls + " " + message.name);
  auto at = [&](const std::string& what) {
    return std::find(seenNames.begin(), seenNames.end(), what) - seenNames.begin();
  };
  ASSERT_LT(at(".value m"), long(seenNames.size())) << ::testing::PrintToString(seenNames);
  EXPECT_LT(at(".time .tlm.custom.metric.time"), at(".value m")) << ::testing::PrintToString(seenNames);
  EXPECT_EQ(numberOf(m[at(".value m")].member("value")), 5);
  EXPECT_LT(at(".span plain"), long(seenNames.size())) << ::testing::PrintToString(seenNames);
  EXPECT_LT(at(".spanValue valued"), long(seenNames.size())) << ::testing::PrintToString(seenNames);
}

// A script's metric passes the filter like the player's own: a rule on its name keeps it back.
TEST_F(TelemetryNativesTest, AFilterRuleDisablesAScriptMetric) {
  telemetry->startDetailedMetrics(nullptr);
  session->setMetricEnabled("m", false);
  fresh();
  EXPECT_EQ(calls("send", {str("m"), integer(5)}), -1);
  EXPECT_EQ(calls("send", {str("n"), integer(6)}), -1);
  std::vector<std::string> values;
  for (const Message& message : fresh())
    if (message.cls == ".value") values.push_back(message.name);
  EXPECT_EQ(values, std::vector<std::string>{"n"});
}

// A marker read while the session was inactive is 0: a span from it measures from the session's start.
TEST_F(TelemetryNativesTest, AMarkerFromBeforeTheSessionMeasuresFromItsStart) {
  telemetry->startDetailedMetrics(nullptr);
  session->setActive(false);
  Atom early = 0, now = 0;
  ASSERT_EQ(calls("marker", {}, &early), -1);
  EXPECT_EQ(number(early), 0);
  session->setActive(true);
  host::VirtualClock::advanceBy(3 * host::kNanosPerMilli);
  fresh();
  ASSERT_EQ(calls("marker", {}, &now), -1);
  ASSERT_EQ(calls("span", {str("early"), early, korvex::kNullObjectAtom}), -1);
  const Message* span = nullptr;
  std::vector<Message> got = fresh();
  for (const Message& message : got)
    if (message.cls == ".span" && message.name == "early") span = &message;
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(numberOf(span->member("span")), number(now)) << "the whole time since the session started";
}

// A core with a telemetry sampler (here the memory sampler of the allocation traces) follows each script span
// with the script's call depth.
class TelemetryNativesWithSampler : public TelemetryNativesTest {
 protected:
  TelemetryNativesWithSampler()
      : TelemetryNativesTest("TelemetryAddress=127.0.0.1\nScriptObjectAllocationTraces=1\n") {}
};

TEST_F(TelemetryNativesWithSampler, SpansAreFollowedByTheCallDepth) {
  ASSERT_NE(core->telemetrySampler(), nullptr);
  telemetry->startDetailedMetrics(nullptr);
  session->setMetricEnabled("hidden", false);
  fresh();
  Atom start = 0;
  ASSERT_EQ(calls("marker", {}, &start), -1);
  host::VirtualClock::advanceBy(5 * host::kNanosPerMilli);
  // A span that the filter keeps back is followed by the call depth all the same.
  const struct {
    const char* name;
    Atom value;
    const char* sent;  // the span's message class; null: not sent
  } cases[] = {{"plain", korvex::kNullObjectAtom, ".span"},
               {"valued", integer(1), ".spanValue"},
               {"hidden", korvex::kNullObjectAtom, nullptr},
               {"hidden", integer(1), nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(calls("span", {str(c.name), start, c.value}), -1) << c.name;
    std::vector<std::string> got;
    for (const Message& m : fresh()) {
      if (m.name == c.name) got.push_back(m.cls);
      if (m.name != ".sampler.calldepth") continue;
      got.push_back("calldepth");
      EXPECT_GE(numberOf(m.member("value")), 1) << c.name << ": the span's own script frame at least";
    }
    std::vector<std::string> expected{"calldepth"};
    if (c.sent) expected.insert(expected.begin(), c.sent);
    EXPECT_EQ(got, expected) << c.name;
  }
}

// A player whose telemetry file names no host has no telemetry: the class answers its neutral values and
// takes no handler.
class TelemetryNativesWithoutTelemetry : public TelemetryNativesTest {
 protected:
  TelemetryNativesWithoutTelemetry() : TelemetryNativesTest("CPUCapture=1\n") {}
};

TEST_F(TelemetryNativesWithoutTelemetry, EverythingIsNeutral) {
  ASSERT_EQ(session, nullptr);
  ASSERT_EQ(telemetry, nullptr);
  Atom marker = 0, connected = 0;
  EXPECT_EQ(calls("marker", {}, &marker), -1);
  EXPECT_EQ(number(marker), 0);
  EXPECT_EQ(calls("connected", {}, &connected), -1);
  EXPECT_EQ(connected, korvex::kFalseAtom);
  EXPECT_EQ(calls("send", {str(".reserved"), integer(1)}), -1) << "silent without telemetry";
  EXPECT_FALSE(registers("ping", "answer")) << "no player telemetry";
  Atom result = 0;
  EXPECT_EQ(calls("unregister", {str("ping")}, &result), -1);
  EXPECT_EQ(result, korvex::kTrueAtom);
}

// ---- Trace

// Without a debugger the levels read 0 and nothing is kept; with one, targets 0 and 1 address one level and
// 2 and above the other, and the listener is the debugger's.
TEST_F(TelemetryNativesTest, TraceLevelsAndListenerLiveInTheDebugger) {
  Atom trace = 0;
  run([&] { trace = movieClass("vexil.trace::Trace")->toAtom(); });
  auto level = [&](int32_t target) {
    Atom a = 0;
    run([&] {
      EXPECT_EQ(errorOf([&] { a = call(trace, "getLevel", {integer(target)}); }), -1) << text(thrown);
    });
    return int32_t(number(a));
  };
  auto setLevel = [&](int32_t value, int32_t target) {
    run([&] { EXPECT_EQ(errorOf([&] { call(trace, "setLevel", {integer(value), integer(target)}); }), -1); });
  };
  Atom listener = 0;
  setLevel(3, 2);
  EXPECT_EQ(level(0), 0);
  EXPECT_EQ(level(2), 0);
  run([&] { EXPECT_EQ(errorOf([&] { listener = call(trace, "getListener"); }), -1); });
  EXPECT_TRUE(korvex::isNull(listener));

  tarro::support::SilentDebugger debugger(core);
  core->setDebugger(&debugger);
  setLevel(3, 0);
  setLevel(4, 2);
  const struct { int32_t target, level; } cases[] = {{0, 3}, {1, 3}, {2, 4}, {7, 4}};
  for (const auto& c : cases) EXPECT_EQ(level(c.target), c.level) << c.target;
  run([&] {
    Atom handler = get(commands(), "echo");
    keep[21] = object(handler);
    EXPECT_EQ(errorOf([&] { call(trace, "setListener", {handler}); }), -1) << text(thrown);
    EXPECT_EQ(call(trace, "getListener"), handler);
    EXPECT_EQ(errorOf([&] { call(trace, "setListener", {korvex::kNullObjectAtom}); }), -1);
    EXPECT_TRUE(korvex::isNull(call(trace, "getListener")));
  });
  // At level 1 the listener hears each method entry: the file, line 0 and the method's name.
  setLevel(1, 2);
  run([&] {
    Atom listen = get(commands(), "listen");
    keep[21] = object(listen);
    EXPECT_EQ(errorOf([&] { call(trace, "setListener", {listen}); }), -1) << text(thrown);
    EXPECT_EQ(errorOf([&] { call(commands(), "answer", {korvex::kNullObjectAtom}); }), -1) << text(thrown);
    EXPECT_EQ(number(get(commands(), "traceCalls")), 1);
    EXPECT_TRUE(korvex::isString(get(commands(), "tracedFile")));
    EXPECT_EQ(number(get(commands(), "tracedLine")), 0);
    EXPECT_NE(text(get(commands(), "tracedMethod")).find("answer"), std::string::npos)
        << text(get(commands(), "tracedMethod"));
    call(trace, "setListener", {korvex::kNullObjectAtom});
  });
  setLevel(0, 0);
  setLevel(0, 2);
  // The listener is declared a Function: the movie's string is refused as the argument is coerced, before
  // the debugger sees it, and the listener stays.
  run([&] {
    Atom handler = get(commands(), "echo");
    keep[21] = object(handler);
    call(trace, "setListener", {handler});
    EXPECT_EQ(errorOf([&] { call(commands(), "listenTo", {str("x")}); }), 1034);
    EXPECT_NE(text(thrown).find("to Function"), std::string::npos) << text(thrown);
    EXPECT_EQ(call(trace, "getListener"), handler);
    // A native caller hands the debugger the value as it is: the debugger refuses it with 1508 naming
    // "Function".
    EXPECT_EQ(errorOf([&] { debugger.setTraceListener(toplevel, str("x")); }), 1508);
    EXPECT_NE(text(thrown).find("argument Function"), std::string::npos) << text(thrown);
    EXPECT_EQ(call(trace, "getListener"), handler);
    call(trace, "setListener", {korvex::kNullObjectAtom});
  });
  core->setDebugger(nullptr);
}

// A debugger made before the movie's methods first run, as the player makes its own with the core: the
// listener at level 1 hears the entry of a compiled method as it hears a bytecode method's.
class TracedFromTheStart : public TelemetryNativesTest {
 protected:
  TracedFromTheStart() { debuggerAtLoad = true; }
};

TEST_F(TracedFromTheStart, CompiledAndBytecodeMethodsReachTheListener) {
  Atom trace = 0;
  run([&] {
    trace = movieClass("vexil.trace::Trace")->toAtom();
    Atom listen = get(commands(), "listen");
    keep[21] = object(listen);
    EXPECT_EQ(errorOf([&] {
                call(trace, "setLevel", {integer(1), integer(2)});
                call(trace, "setListener", {listen});
              }),
              -1)
        << text(thrown);
  });
  for (const char* method : {"answer", "compiledAnswer"}) {
    run([&] {
      set(commands(), "traceCalls", integer(0));
      Atom result = 0;
      EXPECT_EQ(errorOf([&] { result = call(commands(), method, {korvex::kNullObjectAtom}); }), -1)
          << method << ": " << text(thrown);
      EXPECT_EQ(number(result), 42) << method;
      EXPECT_EQ(number(get(commands(), "traceCalls")), 1) << method;
      EXPECT_TRUE(korvex::isString(get(commands(), "tracedFile"))) << method;
      EXPECT_EQ(number(get(commands(), "tracedLine")), 0) << method;
      EXPECT_NE(text(get(commands(), "tracedMethod")).find(method), std::string::npos)
          << text(get(commands(), "tracedMethod"));
    });
  }
  run([&] {
    call(trace, "setListener", {korvex::kNullObjectAtom});
    call(trace, "setLevel", {integer(0), integer(2)});
  });
}

// ---- the sampler package

// Without a VM sampler every function answers its neutral value; with one, sizes and the count come from
// it, while the calls that drive it or reveal objects are refused to code that may not sample.
TEST_F(TelemetryNativesTest, SamplerFunctionsWithoutAndWithAVmSampler) {
  auto result = [&](const char* member, std::initializer_list<Atom> args) {
    Atom a = korvex::kUndefinedAtom;
    EXPECT_EQ(calls(member, args, &a), -1) << member << ": " << text(thrown);
    return a;
  };
  Atom receiver = 0, closure = 0;
  run([&] {
    receiver = construct(movieClass("tlmnatives.Commands"));
    keep[23] = object(receiver);
    closure = get(receiver, "reply");
    keep[24] = object(closure);
  });
  EXPECT_EQ(number(result("sampleCount", {})), -1);
  EXPECT_EQ(number(result("sizeOf", {integer(1)})), 0);
  EXPECT_EQ(result("accessor", {receiver, korvex::kNullObjectAtom}), korvex::kFalseAtom);
  EXPECT_EQ(result("savedThis", {closure}), korvex::kUndefinedAtom);
  EXPECT_TRUE(korvex::isNull(result("scopes", {closure})));
  EXPECT_TRUE(korvex::isNull(result("master", {str("text")})));
  EXPECT_EQ(result("samples", {}), korvex::kUndefinedAtom);
  result("start", {});

  std::unique_ptr<korvex::Sampler> sampler;
  run([&] { sampler = std::make_unique<korvex::Sampler>(core); });
  const struct {
    const char* what;
    Atom value;
    double size;  // 0: the value's own size, more than 0
  } sizes[] = {{"an int", integer(7), 4},
               {"a boolean", korvex::kTrueAtom, 4},
               {"null", korvex::kNullObjectAtom, 4},
               {"a double", num(2.5), 8},
               {"a string", str("a string of some length"), 0},
               {"an object", receiver, 0}};
  for (const auto& c : sizes) {
    double size = number(result("sizeOf", {c.value}));
    if (c.size)
      EXPECT_EQ(size, c.size) << c.what;
    else
      EXPECT_GT(size, 4) << c.what;
  }
  EXPECT_GE(number(result("sampleCount", {})), 0);
  Atom qnames = 0;
  auto qname = [&](const char* local) {
    Atom q = 0;
    run([&] {
      q = construct(toplevel->builtinClass(scripts_core_ids::kClass_QName), {str(""), str(local)});
      keep[28] = object(q);
    });
    return q;
  };
  qnames = qname("labelText");
  EXPECT_EQ(result("accessor", {receiver, qnames}), korvex::kTrueAtom) << "a getter";
  EXPECT_EQ(result("accessor", {receiver, qname("reply")}), korvex::kFalseAtom) << "a method";
  EXPECT_EQ(result("accessor", {receiver, qname("nothing")}), korvex::kFalseAtom);
  EXPECT_EQ(calls("accessor", {integer(1), qname("labelText")}), 1508) << "not an object";
  EXPECT_EQ(calls("accessor", {receiver, korvex::kNullObjectAtom}), 1508) << "no name";
  {
    // With a debugger the errors carry their text: only the first names the argument "object".
    tarro::support::SilentDebugger texts(core);
    core->setDebugger(&texts);
    EXPECT_EQ(calls("accessor", {integer(1), qname("labelText")}), 1508);
    EXPECT_NE(text(thrown).find("argument object is invalid"), std::string::npos) << text(thrown);
    EXPECT_EQ(calls("accessor", {receiver, korvex::kNullObjectAtom}), 1508);
    EXPECT_EQ(text(thrown).find("object"), std::string::npos) << text(thrown);
    core->setDebugger(nullptr);
  }

  // The movie's code runs in the application's sandbox: it may sample.
  result("start", {});
  EXPECT_TRUE(sampler->isActive());
  EXPECT_EQ(result("savedThis", {closure}), receiver);
  Atom scopes = result("scopes", {closure});
  ASSERT_TRUE(korvex::isObject(scopes));
  EXPECT_GE(number(get(scopes, "length")), 1) << "a method's scopes hold at least its script's global";
  // A string cut from a longer one is dependent on it; a literal has no master.
  run([&] {
    Atom whole = str("a master string long enough to be cut from");
    keep[29] = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(whole));
    Atom part = reinterpret_cast<korvex::String*>(korvex::atomPointer(whole))->substr(2, 20)->toAtom(),
         master = 0;
    EXPECT_EQ(errorOf([&] { master = call(commands(), "master", {part}); }), -1);
    auto* cut = reinterpret_cast<korvex::String*>(korvex::atomPointer(part));
    ASSERT_NE(cut->getMaster(), nullptr) << "the cut is dependent";
    EXPECT_EQ(master, cut->getMaster()->toAtom());
  });
  result("stop", {});
  EXPECT_FALSE(sampler->isActive());
  run([&] { sampler.reset(); });
}

// A VM sampler on the test's clock, with a debugger present when the block loaded (its methods then keep
// call-stack nodes and invocation counters): each clock reading advances a millisecond and makes a sample
// due, so the next allocation or method entry takes a stack sample.
class SampledTelemetryNatives : public TelemetryNativesTest {
 protected:
  SampledTelemetryNatives() { debuggerAtLoad = true; }
  void SetUp() override {
    TelemetryNativesTest::SetUp();
    run([&] {
      sampler = std::make_unique<korvex::Sampler>(core);
      sampler->setClock(&tick);
    });
    current = sampler.get();
  }
  void TearDown() override {
    current = nullptr;
    run([&] { sampler.reset(); });
    TelemetryNativesTest::TearDown();
  }
  static uint64_t tick() {
    now += 1000;
    if (current) current->sampleDueFlag()->store(1);
    return now;
  }
  // What the movie's getSamples gives, walked as for-each walks it, into an array kept in keep[30].
  std::vector<Atom> samples() {
    Atom iterator = korvex::kUndefinedAtom;
    EXPECT_EQ(calls("samples", {}, &iterator), -1) << text(thrown);
    std::vector<Atom> out;
    if (!korvex::isObject(iterator)) return out;
    run([&] {
      korvex::ArrayObject* kept = korvex::ArrayClass::of(toplevel)->newArray(0);
      keep[30] = kept;
      korvex::ScriptObject* it = object(iterator);
      for (int32_t i = it->nextNameIndex(0); i; i = it->nextNameIndex(i)) {
        Atom sample = it->nextValue(i);
        kept->setUintProperty(uint32_t(out.size()), sample);
        out.push_back(sample);
      }
    });
    return out;
  }
  Atom qname(const char* local) {
    Atom q = 0;
    run([&] {
      q = construct(toplevel->builtinClass(scripts_core_ids::kClass_QName), {str(""), str(local)});
      keep[28] = object(q);
    });
    return q;
  }
  double count(const char* member, Atom o, Atom name) {
    Atom a = korvex::kUndefinedAtom;
    EXPECT_EQ(calls(member, {o, name}, &a), -1) << member << ": " << text(thrown);
    return number(a);
  }

  static inline uint64_t now = 0;
  static inline korvex::Sampler* current = nullptr;
  std::unique_ptr<korvex::Sampler> sampler;
};

// A sampled loop gives stack samples whose frames name the running methods, and a NewObjectSample per
// object made with its id, class and recorded size; the object is read weakly.
TEST_F(SampledTelemetryNatives, ASampledLoopGivesStacksAndNewObjects) {
  EXPECT_TRUE(samples().empty()) << "nothing held before sampling";
  Atom last = 0;
  ASSERT_EQ(calls("recordSizes", {korvex::kTrueAtom}), -1);
  ASSERT_EQ(calls("start", {}), -1);
  ASSERT_EQ(calls("makeMany", {integer(12)}, &last), -1) << text(thrown);
  run([&] { keep[29] = object(last); });
  sampler->pauseSampling();
  std::vector<Atom> all = samples();
  ASSERT_FALSE(all.empty());
  int stacks = 0, made = 0, dead = 0;
  bool namedFrame = false, placedFrame = false, lastSeen = false;
  std::vector<Atom> madeSamples;
  run([&] {
    korvex::ClassClosure* sampleClass = platformClass(scripts_platform_ids::kClass_Sample);
    korvex::ClassClosure* newObjectClass = platformClass(scripts_platform_ids::kClass_NewObjectSample);
    korvex::ClassClosure* frameClass = platformClass(scripts_platform_ids::kClass_StackFrame);
    Atom gadgetClass = movieClass("tlmnatives.Gadget")->toAtom();
    for (Atom sample : all) {
      ASSERT_TRUE(sampleClass->isType(sample));
      EXPECT_GT(number(get(sample, "time")), 0);
      if (!newObjectClass->isType(sample)) {
        stacks++;
        Atom stack = get(sample, "stack");
        for (uint32_t i = 0; korvex::isObject(stack) && i < uint32_t(number(get(stack, "length"))); i++) {
          Atom frame = object(stack)->getUintProperty(i);
          ASSERT_TRUE(frameClass->isType(frame));
          Atom name = get(frame, "name");
          EXPECT_GE(number(get(frame, "line")), 0);
          if (!korvex::isString(name) || text(name).find("makeMany") == std::string::npos) continue;
          namedFrame = true;
          // A sample taken inside the loop (not at the method's entry, before its first debug line).
          if (text(get(frame, "file")) == "commands.as" && number(get(frame, "line")) == 30)
            placedFrame = true;
        }
        continue;
      }
      if (get(sample, "type") != gadgetClass) continue;
      made++;
      EXPECT_GT(number(get(sample, "id")), 0);
      EXPECT_GT(number(get(sample, "size")), 0) << "recorded";
      if (get(sample, "object") == last) lastSeen = true;
      madeSamples.push_back(sample);
    }
  });
  EXPECT_GT(stacks, 0);
  EXPECT_TRUE(namedFrame) << "a frame names the loop's method";
  EXPECT_TRUE(placedFrame) << "a frame gives the loop's file and line";
  EXPECT_GE(made, 12);
  EXPECT_TRUE(lastSeen) << "the live object is the sample's object";
  // The objects the loop dropped go with a collection; their samples keep the recorded sizes.
  collect();
  run([&] {
    for (Atom sample : madeSamples) {
      if (get(sample, "object") == korvex::kUndefinedAtom) {
        dead++;
        EXPECT_GT(number(get(sample, "size")), 0);
      }
    }
  });
  EXPECT_GT(dead, 0);
  ASSERT_EQ(calls("stop", {}), -1);
}

// An iterator stands for the samples held when it was made: after clearSamples it yields nothing.
TEST_F(SampledTelemetryNatives, ClearingEndsARunningIteration) {
  ASSERT_EQ(calls("start", {}), -1);
  ASSERT_EQ(calls("makeMany", {integer(3)}), -1);
  sampler->pauseSampling();
  Atom iterator = korvex::kUndefinedAtom;
  ASSERT_EQ(calls("samples", {}, &iterator), -1);
  ASSERT_TRUE(korvex::isObject(iterator));
  run([&] {
    keep[30] = object(iterator);
    EXPECT_NE(object(iterator)->nextNameIndex(0), 0) << "samples are held";
  });
  ASSERT_EQ(calls("clear", {}), -1);
  run([&] { EXPECT_EQ(object(iterator)->nextNameIndex(0), 0); });
  EXPECT_TRUE(samples().empty());
  ASSERT_EQ(calls("stop", {}), -1);
}

// Invocation counts of a method, a getter, a setter and a class's constructor; a name nothing binds, or a
// slot that holds no Function, is -1.
TEST_F(SampledTelemetryNatives, InvocationCountsCountCalls) {
  Atom receiver = 0, gadget = 0, gadgetClass = 0;
  run([&] {
    receiver = construct(movieClass("tlmnatives.Commands"));
    keep[23] = object(receiver);
    gadgetClass = movieClass("tlmnatives.Gadget")->toAtom();
    gadget = construct(movieClass("tlmnatives.Gadget"));
    keep[24] = object(gadget);
  });
  Atom label = qname("text"), reply = qname("reply");
  const double constructed = count("invocations", gadgetClass, korvex::kNullObjectAtom);
  const double got = count("getterInvocations", gadget, label);
  const double set = count("setterInvocations", gadget, label);
  const double replied = count("invocations", receiver, reply);
  ASSERT_EQ(calls("makeMany", {integer(3)}), -1);
  run([&] { call(receiver, "reply", {korvex::kNullObjectAtom}); });
  EXPECT_EQ(count("invocations", gadgetClass, korvex::kNullObjectAtom), constructed + 3);
  EXPECT_EQ(count("getterInvocations", gadget, label), got + 3);
  EXPECT_EQ(count("setterInvocations", gadget, label), set + 3);
  EXPECT_EQ(count("invocations", receiver, reply), replied + 1);
  EXPECT_EQ(count("invocations", receiver, qname("nothing")), -1);
  EXPECT_EQ(count("getterInvocations", receiver, reply), replied + 1) << "a method counts whatever the kind";
  EXPECT_EQ(count("setterInvocations", gadget, qname("kept")), -1) << "a slot holding no Function";

  // No object: the name is a global of the movie's domain. tlmnatives.one defines `counted` as a function
  // and tlmnatives.two as a variable, so in any namespace it is ambiguous.
  auto inPackage = [&](Atom uri, const char* local) {
    Atom q = 0;
    run([&] {
      q = construct(toplevel->builtinClass(scripts_core_ids::kClass_QName), {uri, str(local)});
      keep[28] = object(q);
    });
    return q;
  };
  const double counted =
      count("invocations", korvex::kNullObjectAtom, inPackage(str("tlmnatives.one"), "counted"));
  ASSERT_EQ(calls("callCounted", {}), -1) << text(thrown);
  ASSERT_EQ(calls("callCounted", {}), -1) << text(thrown);
  EXPECT_EQ(count("invocations", korvex::kNullObjectAtom, inPackage(str("tlmnatives.one"), "counted")),
            counted + 2);
  EXPECT_EQ(count("invocations", korvex::kNullObjectAtom, inPackage(str("tlmnatives.two"), "counted")), -1)
      << "the other package's variable holds no Function";
  EXPECT_EQ(count("invocations", korvex::kNullObjectAtom, inPackage(str(""), "undefinedName")), -1);
  EXPECT_EQ(calls("invocations", {korvex::kNullObjectAtom, inPackage(korvex::kNullObjectAtom, "counted")}),
            1008);
  EXPECT_NE(text(thrown).find("counted"), std::string::npos) << text(thrown);
}

// The callback given to setSamplerCallback runs with a null receiver when the buffer fills: answering true,
// sampling goes on; throwing, it stops.
TEST_F(SampledTelemetryNatives, TheCallbackRunsWhenTheBufferFills) {
  // The callback is a probe over `full` that records the receiver of each call.
  run([&] {
    tarro::support::ReceiverProbe* full =
        tarro::support::ReceiverProbe::over(toplevel, get(commands(), "full"));
    ASSERT_NE(full, nullptr);
    keep[23] = full;
    EXPECT_EQ(errorOf([&] { call(commands(), "whenFull", {full->toAtom()}); }), -1) << text(thrown);
  });
  ASSERT_EQ(calls("start", {}), -1);
  ASSERT_TRUE(sampler->isActive());
  static const int kObject = 0;
  auto fill = [&](auto done) {
    run([&] {
      for (int i = 0; i < 1000000 && !done(); i++) sampler->recordAllocation(&kObject, 64, true, true);
    });
  };
  fill([&] { return number(get(commands(), "fullCalls")) > 0; });
  EXPECT_GE(number(get(commands(), "fullCalls")), 1);
  EXPECT_GE(tarro::support::ReceiverProbe::calls, 1);
  EXPECT_EQ(tarro::support::ReceiverProbe::lastReceiver, korvex::kNullObjectAtom);
  EXPECT_TRUE(sampler->isActive()) << "the callback answered true";

  run([&] {
    Atom fails = get(commands(), "throwText");
    keep[23] = object(fails);
    EXPECT_EQ(errorOf([&] { call(commands(), "whenFull", {fails}); }), -1) << text(thrown);
  });
  ASSERT_EQ(calls("start", {}), -1);
  fill([&] { return !sampler->isActive(); });
  EXPECT_FALSE(sampler->isActive()) << "a throwing callback stops sampling";
  ASSERT_EQ(calls("stop", {}), -1);
}

// Code of another security domain cannot take a handler away; the registering domain's code can.
TEST_F(TelemetryNativesTest, OnlyTheRegisteringDomainUnregisters) {
  ASSERT_TRUE(registers("ping", "answer"));
  auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(player->securityServices());
  ASSERT_NE(services, nullptr);
  run([&] {
    coreplayer::SecurityContext* remote = services->table().getContextForUrl(
        coreplayer::UrlResolution("http://remote.example/movie.swf", nullptr, false), 23);
    keep[26] = remote;
    auto* code =
        coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, remote);
    keep[27] = code;
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    auto* telemetryClass = dynamic_cast<coreplayer::TelemetryClass*>(movieClass("vexil.profiler::Telemetry"));
    ASSERT_NE(telemetryClass, nullptr) << "the class object is Telemetry's own type";
    EXPECT_FALSE(
        scripts_platform::natives::Telemetry_static_unregisterCommandHandler(telemetryClass, name("ping")));
  });
  EXPECT_FALSE(registers("ping", "echo")) << "the handler stays";
  Atom result = 0;
  EXPECT_EQ(calls("unregister", {str("ping")}, &result), -1);
  EXPECT_EQ(result, korvex::kTrueAtom);
}

// Code may drive the VM sampler from a local-trusted, the runtime's or the application's sandbox only:
// startSampling called by a remote movie's code leaves the sampler stopped.
TEST_F(TelemetryNativesTest, OnlyLocalAndApplicationCodeMaySample) {
  auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(player->securityServices());
  ASSERT_NE(services, nullptr);
  std::unique_ptr<korvex::Sampler> sampler;
  run([&] { sampler = std::make_unique<korvex::Sampler>(core); });
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {{"http://remote.example/movie.swf", false}, {"app:/movie.swf", true}};
  for (const auto& c : cases) {
    run([&] {
      coreplayer::SecurityContext* context =
          services->table().getContextForUrl(coreplayer::UrlResolution(c.url, nullptr, false), 23);
      keep[26] = context;
      auto* code =
          coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, context);
      keep[27] = code;
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      EXPECT_EQ(toplevel->samplerAllowed(), c.allowed)
          << c.url << " (sandbox " << context->getSandboxType() << ")";
      scripts_platform::natives::global_startSampling(object(commands()));
      EXPECT_EQ(sampler->isActive(), c.allowed) << c.url;
      sampler->stopSampling();
    });
  }
  run([&] { EXPECT_FALSE(toplevel->samplerAllowed()) << "no code runs"; });
  run([&] { sampler.reset(); });
}

// ---- telemetry values as script values

class TelemetryValuesToScript : public TelemetryNativesTest {
 protected:
  Atom toScript(const TlmValue& v) {
    Atom a = korvex::kUndefinedAtom;
    run([&] {
      a = diag::tlmToScript(v, toplevel, nullptr);
      keep[20] = korvex::isObject(a) ? object(a) : nullptr;
    });
    return a;
  }
};

TEST_F(TelemetryValuesToScript, ASharedObjectStaysOneAndCyclesEnd) {
  diag::TlmArray* inner = diag::tlmNew<diag::TlmArray>(nullptr, true);
  inner->appendValue(TlmValue::integer(1));
  diag::TlmArray* outer = diag::tlmNew<diag::TlmArray>(nullptr, true);
  outer->appendValue(TlmValue::counted(inner, false));
  outer->appendValue(TlmValue::counted(inner));
  Atom a = toScript(TlmValue::counted(outer, false));
  run([&] {
    ASSERT_TRUE(korvex::isObject(a));
    Atom first = object(a)->getUintProperty(0), second = object(a)->getUintProperty(1);
    EXPECT_TRUE(korvex::isObject(first));
    EXPECT_EQ(first, second) << "one script object for the value met twice";
  });
}

TEST_F(TelemetryValuesToScript, DatesAreClipped) {
  const struct {
    double ms;
    double time;  // NaN: invalid
  } cases[] = {{1e16, NAN}, {-0.0, 0.0}, {1234.9, 1234}, {-8.64e15, -8.64e15}, {INFINITY, NAN}};
  for (const auto& c : cases) {
    Atom a = toScript(TlmValue::counted(diag::tlmNew<diag::TlmDate>(c.ms), false));
    run([&] {
      auto* date = dynamic_cast<korvex::DateObject*>(object(a));
      ASSERT_NE(date, nullptr) << c.ms;
      double t = date->time();
      if (std::isnan(c.time)) {
        EXPECT_TRUE(std::isnan(t)) << c.ms;
      } else {
        EXPECT_EQ(t, c.time) << c.ms;
        if (c.time == 0) EXPECT_FALSE(std::signbit(t)) << "-0 becomes +0";
      }
    });
  }
}

TEST_F(TelemetryValuesToScript, DictionariesKeepStringAndObjectKeysOnly) {
  auto* dictionary = diag::tlmNew<diag::TlmDictionary>(3u, false);
  diag::TlmArray* key = diag::tlmNew<diag::TlmArray>(nullptr, true);
  dictionary->set(TlmValue::text("name"), TlmValue::integer(1));
  dictionary->set(TlmValue::integer(7), TlmValue::integer(2));
  dictionary->set(TlmValue::counted(key, false), TlmValue::integer(3));
  Atom a = toScript(TlmValue::counted(dictionary, false));
  run([&] {
    korvex::ScriptObject* d = object(a);
    ASSERT_NE(d, nullptr);
    int count = 0;
    bool objectKey = false;
    for (int32_t i = d->nextNameIndex(0); i; i = d->nextNameIndex(i)) {
      count++;
      Atom k = d->nextName(i);
      if (korvex::isObject(k))
        objectKey = true;
      else
        EXPECT_EQ(text(k), "name");
    }
    EXPECT_EQ(count, 2) << "the numeric key is dropped";
    EXPECT_TRUE(objectKey);
  });
}

TEST_F(TelemetryValuesToScript, ArraysTakeTheirDenseValuesThenTheirMembers) {
  diag::TlmArray* array = diag::tlmNew<diag::TlmArray>(nullptr, true);
  array->appendValue(TlmValue::integer(4));
  array->appendValue(TlmValue::text("b"));
  array->appendProperty("k", TlmValue::boolean(true));
  Atom a = toScript(TlmValue::counted(array, false));
  run([&] {
    EXPECT_EQ(number(get(a, "length")), 2);
    EXPECT_EQ(number(object(a)->getUintProperty(0)), 4);
    EXPECT_EQ(text(object(a)->getUintProperty(1)), "b");
    EXPECT_EQ(get(a, "k"), korvex::kTrueAtom);
  });
}

// The first dense value that cannot be read ends the array there: the values after it are not taken.
TEST_F(TelemetryValuesToScript, AnUnreadableDenseValueEndsTheArray) {
  diag::TlmArray* array = diag::tlmNew<diag::TlmArray>(nullptr, true);
  array->appendValue(TlmValue::integer(4));
  const uint32_t second = array->dense().length();
  array->appendValue(TlmValue::integer(5));
  array->appendValue(TlmValue::integer(6));
  const uint32_t end = array->dense().length();
  array->dense().setWritePosition(second);
  array->dense().write("\xFF", 1);  // no value's marker
  array->dense().setWritePosition(end);
  array->appendProperty("k", TlmValue::boolean(true));
  Atom a = toScript(TlmValue::counted(array, false));
  run([&] {
    ASSERT_TRUE(korvex::isObject(a));
    EXPECT_EQ(number(object(a)->getUintProperty(0)), 4);
    EXPECT_EQ(object(a)->getUintProperty(1), korvex::kUndefinedAtom);
    EXPECT_EQ(object(a)->getUintProperty(2), korvex::kUndefinedAtom) << "nothing after the unreadable value";
    EXPECT_EQ(get(a, "k"), korvex::kUndefinedAtom) << "nor the associative members";
  });
}

// An object of a class registered under its alias becomes an instance of the class with its sealed members
// set; one of an unknown class a plain Object with every member.
TEST_F(TelemetryValuesToScript, ObjectsTakeTheClassOfTheirAlias) {
  run([&] {
    toplevel->classAliases()->registerClassAlias(toplevel, name("commands.alias"),
                                                 movieClass("tlmnatives.Commands"), nullptr);
  });
  const struct {
    const char* className;
    bool aliased;
  } cases[] = {{"commands.alias", true}, {"nobody.registered", false}, {"", false}};
  for (const auto& c : cases) {
    auto* traits = diag::tlmNew<diag::TlmGenericTraits>(coreplayer::duplicateString(c.className), 1u, true);
    traits->addMemberName(coreplayer::duplicateString("label"));
    auto* object = static_cast<diag::TlmGenericObject*>(traits->createInstance());
    traits->release();
    diag::TlmMemoryStream member;
    member.writeValue(TlmValue::text("x"));
    member.setReadPosition(0);
    ASSERT_TRUE(object->readSealedMember(member, "label")) << c.className;
    object->appendDynamic("extra", TlmValue::integer(3));
    Atom a = toScript(TlmValue::counted(object, false));
    run([&] {
      ASSERT_TRUE(korvex::isObject(a)) << c.className;
      EXPECT_EQ(movieClass("tlmnatives.Commands")->isType(a), c.aliased) << c.className;
      if (!c.aliased)
        EXPECT_EQ(korvex::toVTable(toplevel, a), toplevel->objectVTable())
            << c.className << ": a plain Object";
      EXPECT_EQ(text(get(a, "label")), "x") << c.className;
      if (!c.aliased) EXPECT_EQ(number(get(a, "extra")), 3) << c.className;
    });
  }
}

// XML values become XML, XML documents the player's XMLDocument, both made with the text.
TEST_F(TelemetryValuesToScript, XmlTextsBecomeXmlObjects) {
  for (bool document : {false, true}) {
    auto* xml = diag::tlmNew<diag::TlmXml>(coreplayer::duplicateString("<a b=\"1\"/>"), true, document);
    Atom a = toScript(TlmValue::counted(xml, false));
    run([&] {
      korvex::ClassClosure* cls = document ? platformClass(scripts_platform_ids::kClass_XMLDocument)
                                           : toplevel->builtinClass(scripts_core_ids::kClass_XML);
      EXPECT_TRUE(cls->isType(a)) << document;
      // The document writes an empty element with a space before its end.
      EXPECT_EQ(text(call(a, document ? "toString" : "toXMLString")),
                document ? "<a b=\"1\" />" : "<a b=\"1\"/>");
    });
  }
}

// Vectors keep their length and fixed flag; Vector.<Object> takes its element class by name ("*" gives
// Vector.<*>); a byte array its bytes.
TEST_F(TelemetryValuesToScript, VectorsAndByteArrays) {
  auto* ints = diag::tlmNew<diag::TlmIntVector>(3u, true);
  for (int i = 0; i < 3; i++) ints->elements[i] = -i;
  auto* doubles = diag::tlmNew<diag::TlmDoubleVector>(2u, false);
  doubles->elements[0] = 0.5;
  doubles->elements[1] = -2.25;
  Atom a = toScript(TlmValue::counted(ints, false));
  run([&] {
    EXPECT_TRUE(toplevel->builtinClass(scripts_core_ids::kClass_Vector_int)->isType(a));
    EXPECT_EQ(number(get(a, "length")), 3);
    EXPECT_EQ(get(a, "fixed"), korvex::kTrueAtom);
    EXPECT_EQ(number(object(a)->getUintProperty(2)), -2);
  });
  a = toScript(TlmValue::counted(doubles, false));
  run([&] {
    EXPECT_TRUE(toplevel->builtinClass(scripts_core_ids::kClass_Vector_double)->isType(a));
    EXPECT_EQ(get(a, "fixed"), korvex::kFalseAtom);
    EXPECT_EQ(number(object(a)->getUintProperty(1)), -2.25);
  });

  run([&] {
    toplevel->classAliases()->registerClassAlias(toplevel, name("commands.alias"),
                                                 movieClass("tlmnatives.Commands"), nullptr);
  });
  const struct {
    const char* typeName;
    bool typed;
  } cases[] = {{"*", false}, {"commands.alias", true}};
  for (const auto& c : cases) {
    auto* objects = diag::tlmNew<diag::TlmObjectVector>(nullptr, 1u, true);
    objects->typeName = coreplayer::duplicateString(c.typeName);
    objects->element(0)->appendValue(TlmValue::null());
    a = toScript(TlmValue::counted(objects, false));
    run([&] {
      ASSERT_TRUE(korvex::isObject(a)) << c.typeName;
      EXPECT_EQ(number(get(a, "length")), 1) << c.typeName;
      EXPECT_EQ(get(a, "fixed"), korvex::kTrueAtom) << c.typeName;
      korvex::TypedVectorClass* ofCommands =
          korvex::VectorClass::getTypedVectorClass(toplevel, movieClass("tlmnatives.Commands"));
      EXPECT_EQ(ofCommands->isType(a), c.typed) << c.typeName;
    });
  }

  auto* bytes = diag::tlmNew<diag::TlmMemoryStream>();
  bytes->write("\x01\x02\xFF", 3);
  a = toScript(TlmValue::counted(bytes, false));
  run([&] {
    EXPECT_TRUE(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray)->isType(a));
    EXPECT_EQ(number(get(a, "length")), 3);
    EXPECT_EQ(number(object(a)->getUintProperty(2)), 255);
  });
}

TEST_F(TelemetryValuesToScript, NestingIsBoundedByTheWiresLimit) {
  // 100 arrays, each inside the next: past 64 levels the value is undefined.
  diag::TlmArray* innermost = diag::tlmNew<diag::TlmArray>(nullptr, true);
  diag::TlmArray* current = innermost;
  for (int i = 0; i < 100; i++) {
    diag::TlmArray* outer = diag::tlmNew<diag::TlmArray>(nullptr, true);
    outer->appendValue(TlmValue::counted(current, false));
    current = outer;
  }
  Atom a = toScript(TlmValue::counted(current, false));
  run([&] {
    int depth = 0;
    for (Atom at = a; korvex::isObject(at); at = object(at)->getUintProperty(0)) depth++;
    EXPECT_EQ(depth, 64);
  });
}

}  // namespace
}  // namespace natives_testing

namespace tlmnatives_movie::compiled {

korvex::Atom Commands_static_compiledAnswer(korvex::ClassClosure*, korvex::Atom, korvex::MethodEnv*) {
  return korvex::intToAtom(42);
}

}  // namespace tlmnatives_movie::compiled
