// ExternalInterface's script half: without a host every call ends in Error 2067 before anything is encoded;
// with a fake container host installed (fakes_external), the XML value format written and read,
// the host script values, the evaluation script and the request that `call` builds, and the callbacks'
// wrapper with its two request forms and the error rules. Values come from the movie's bytecode
// (movie/external.asd) where a script function is needed.
#include <string>
#include <vector>

#include "natives/events/external_interface_host.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/fakes_external/external_fakes.h"
#include "tests/scripts/platform/platform_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

using fakes::externalFakes;

class ExternalInterfaceTest : public MovieWorld {
 protected:
  void SetUp() override {
    fakes::resetExternalFakes();
    coreplayer::setExternalInterfaceHostForTesting(&externalFakes());
    MovieWorld::SetUp();
    run([&] {
      external = classNamed("vexil.external::ExternalInterface");
      keep[4] = external;
      xml = toplevel->builtinClass(scripts_core_ids::kClass_XML);
      callbacks = movieClass("probe.HostCallbacks")->toAtom();
    });
  }
  void TearDown() override {
    MovieWorld::TearDown();
    coreplayer::setExternalInterfaceHostForTesting(nullptr);
    fakes::resetExternalFakes();
  }

  // Work done as the movie's code (the capabilities that `call` reads need the calling code's context).
  template <class Work>
  Atom asMovie(Work&& work) {
    auto* context =
        coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, movie);
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
    return work();
  }
  // A member of the class by dispatch id (the private encoders included), the class as receiver.
  Atom member(uint32_t dispatchId, std::initializer_list<Atom> args) {
    QZgc::AllocaArray<Atom> argv(core->gc(), {external->toAtom()}, args);
    return external->vtable()->method(dispatchId)->coerceEnter(int32_t(args.size()), argv.data());
  }
  std::string toXML(Atom v) { return text(member(ids::kDisp_ExternalInterface_static_private__toXML, {v})); }
  std::string toJS(Atom v) { return text(member(ids::kDisp_ExternalInterface_static_private__toJS, {v})); }
  Atom parse(const char* source) { return construct(xml, {str(source)}); }
  Atom toAS(const char* source) {
    return member(ids::kDisp_ExternalInterface_static_private__toAS, {parse(source)});
  }
  // ExternalInterface.call(args...) as the movie's code.
  Atom call(std::initializer_list<Atom> args) {
    return asMovie([&] { return PlatformWorld::call(external->toAtom(), "call", args); });
  }
  void marshall(bool on) { set(external->toAtom(), "marshallExceptions", korvex::booleanAtom(on)); }
  Atom array(std::initializer_list<Atom> values) {
    std::vector<Atom> v(values);
    return korvex::ArrayClass::of(toplevel)->newArrayFromValues(v.data(), uint32_t(v.size()))->toAtom();
  }
  Atom plainObject() { return construct(toplevel->objectClass(), {}); }
  Atom newError(const char* message) {
    return construct(toplevel->builtinClass(korvex::kErrorClassIndex), {str(message)});
  }
  Atom callback(const char* name) { return get(callbacks, name); }
  // The wrapper the host was handed, called as the host calls it.
  std::string callIn(Atom request, Atom args) {
    return text(asMovie([&] {
      return apply(externalFakes().wrapper, korvex::kNullObjectAtom, {request, args});
    }));
  }

  korvex::ClassClosure* external = nullptr;
  korvex::ClassClosure* xml = nullptr;
  Atom callbacks = 0;
};

TEST_F(ExternalInterfaceTest, WithoutAHostCallAndAddCallbackRaise2067AndEncodeNothing) {
  coreplayer::setExternalInterfaceHostForTesting(nullptr);
  run([&] {
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);  // with one attached, messages carry their texts
    EXPECT_EQ(get(external->toAtom(), "marshallExceptions"), korvex::kFalseAtom);
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(external->toAtom(), "available")));
    for (Atom argument : {korvex::kUndefinedAtom, num(1), str("x"), callback("fail")}) {
      EXPECT_EQ(errorOf([&] { call({str("f"), argument}); }), 2067);
      EXPECT_EQ(text(thrown),
                "Error: Error #2067: The ExternalInterface is not available in this container.");
      EXPECT_EQ(object(thrown)->traits(),
                toplevel->builtinClass(korvex::kErrorClassIndex)->ivtable()->traits());
    }
    EXPECT_EQ(
        errorOf([&] {
          asMovie([&] {
            return PlatformWorld::call(external->toAtom(), "addCallback", {str("f"), callback("triple")});
          });
        }),
        2067);
    EXPECT_EQ(errorOf([&] { construct(external, {}); }), 2012);
    core->setDebugger(nullptr);
  });
  EXPECT_EQ(externalFakes().initCalls, 0);
  EXPECT_TRUE(externalFakes().evaluated.empty());
  EXPECT_TRUE(externalFakes().requests.empty());
  EXPECT_EQ(externalFakes().callbackCount, 0);
}

TEST_F(ExternalInterfaceTest, ValuesWrittenInTheXmlFormat) {
  run([&] {
    Atom date = construct(toplevel->builtinClass(scripts_core_ids::kClass_Date), {num(0)});
    keep[5] = object(date);
    Atom nested = array({num(1), array({num(2)})});
    keep[6] = object(nested);
    const struct {
      Atom value;
      const char* expected;
    } rows[] = {
        {integer(3), "<number>3</number>"},
        {num(2.5), "<number>2.5</number>"},
        {num(NAN), "<number>NaN</number>"},
        {num(1e21), "<number>1e+21</number>"},
        {korvex::kUndefinedAtom, "<undefined/>"},
        {korvex::kNullObjectAtom, "<null/>"},
        {korvex::kTrueAtom, "<true/>"},
        {korvex::kFalseAtom, "<false/>"},
        {str("<a & 'b'>\""), "<string>&lt;a &amp; &apos;b&apos;&gt;&quot;</string>"},
        {str(""), "<string></string>"},
        {array({}), "<array></array>"},
        {nested,
         "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><array><property "
         "id=\"0\"><number>2</number></property></array></property></array>"},
        {date, "<date>0</date>"},
        {parse("<a><b/></a>"), "<null/>"},
    };
    for (const auto& row : rows) EXPECT_EQ(toXML(row.value), row.expected) << row.expected;

    // A function declares a public length and is no Array; so is an object whose only property is a
    // dynamic "length"; an XML value with a child named length too.
    EXPECT_EQ(errorOf([&] { toXML(callback("triple")); }), 1034);
    Atom sized = plainObject();
    set(sized, "length", num(2));
    EXPECT_EQ(errorOf([&] { toXML(sized); }), 1034);
    EXPECT_EQ(errorOf([&] { toXML(parse("<a><length/></a>")); }), 1034);

    // An object's enumerable dynamic properties; a name is escaped in its attribute.
    Atom o = plainObject();
    set(o, "a\"<", str("v"));
    EXPECT_EQ(toXML(o), "<object><property id=\"a&quot;&lt;\"><string>v</string></property></object>");

    // The four-argument example, exactly.
    Atom example = array({integer(1), str("a<b"), array({korvex::kTrueAtom}), korvex::kNullObjectAtom});
    EXPECT_EQ(text(member(ids::kDisp_ExternalInterface_static_private__argumentsToXML, {example})),
              "<arguments><number>1</number><string>a&lt;b</string><array><property "
              "id=\"0\"><true/></property></array><null/></arguments>");
    EXPECT_EQ(errorOf([&] {
                member(ids::kDisp_ExternalInterface_static_private__arrayToXML, {korvex::kNullObjectAtom});
              }),
              1009);
  });
}

TEST_F(ExternalInterfaceTest, AnErrorIsAnObjectOrAnExceptionByTheFlag) {
  run([&] {
    Atom error = newError("boom <1>");
    keep[5] = object(error);
    EXPECT_EQ(toXML(error), "<object></object>");
    set(error, "code", integer(4));
    EXPECT_EQ(toXML(error), "<object><property id=\"code\"><number>4</number></property></object>");
    marshall(true);
    EXPECT_EQ(toXML(error), "<exception>Error: boom &lt;1&gt;</exception>");
    EXPECT_EQ(toJS(error), "throw \"Error: boom <1>\"");
  });
}

TEST_F(ExternalInterfaceTest, ValuesReadFromTheXmlFormat) {
  run([&] {
    Atom a = toAS("<array><property id=\"2\"><true/></property></array>");
    keep[5] = object(a);
    EXPECT_EQ(number(get(a, "length")), 3);
    EXPECT_EQ(get(a, "2"), korvex::kTrueAtom);
    EXPECT_FALSE(korvex::AvmCore::toBoolean(PlatformWorld::call(a, "hasOwnProperty", {str("0")})));
    EXPECT_FALSE(korvex::AvmCore::toBoolean(PlatformWorld::call(a, "hasOwnProperty", {str("1")})));

    Atom o = toAS(
        "<object><property id=\"k\"><string>v</string></property><other id=\"x\"><true/></other>"
        "<property id=\"k2\"><number>1</number></property><property id=\"k2\"><null/></property></object>");
    keep[6] = object(o);
    EXPECT_EQ(text(get(o, "k")), "v");
    EXPECT_EQ(get(o, "k2"), korvex::kNullObjectAtom) << "a later duplicate wins";
    EXPECT_FALSE(korvex::AvmCore::toBoolean(PlatformWorld::call(o, "hasOwnProperty", {str("x")})));

    const struct {
      const char* source;
      const char* expected;  // the value's text
    } rows[] = {
        {"<number>12.5</number>", "12.5"},
        {"<number></number>", "0"},
        {"<number>x</number>", "NaN"},
        {"<string>a &amp; &lt;b&gt;</string>", "a & <b>"},
        {"<string/>", ""},
        {"<true/>", "true"},
        {"<false/>", "false"},
        {"<null/>", "null"},
        {"<undefined/>", "undefined"},
        {"<unknown>1</unknown>", "undefined"},
        {"<exception>bad</exception>", "undefined"},
    };
    for (const auto& row : rows) EXPECT_EQ(text(toAS(row.source)), row.expected) << row.source;
    EXPECT_EQ(number(get(toAS("<date>86400000</date>"), "time")), 86400000);

    marshall(true);
    EXPECT_EQ(errorOf([&] { toAS("<exception>bad</exception>"); }), 0);
    EXPECT_EQ(text(get(thrown, "message")), "bad");
    EXPECT_EQ(number(get(thrown, "errorID")), 0);
    EXPECT_EQ(errorOf([&] {
                member(ids::kDisp_ExternalInterface_static_private__toAS, {korvex::kNullObjectAtom});
              }),
              1009);

    // A property that holds its value between whitespace (kept by the parser), or nothing.
    set(xml->toAtom(), "ignoreWhitespace", korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] { toAS("<object><property id=\"k\"> <true/> </property></object>"); }), 1086);
    EXPECT_EQ(errorOf([&] { toAS("<object><property id=\"k\"></property></object>"); }), 1086);
    set(xml->toAtom(), "ignoreWhitespace", korvex::kTrueAtom);
  });
}

TEST_F(ExternalInterfaceTest, ValuesWrittenAsHostScript) {
  run([&] {
    Atom o = plainObject();
    set(o, "a", integer(1));
    set(o, "b", korvex::kTrueAtom);
    keep[5] = object(o);
    Atom date = construct(toplevel->builtinClass(scripts_core_ids::kClass_Date), {num(5)});
    keep[6] = object(date);
    EXPECT_EQ(toJS(korvex::kUndefinedAtom), "undefined");
    EXPECT_EQ(toJS(korvex::kNullObjectAtom), "null");
    EXPECT_EQ(toJS(array({integer(1), array({integer(2)})})), "[1,[2]]");
    std::string object = toJS(o);
    EXPECT_TRUE(object == "({a:1,b:true})" || object == "({b:true,a:1})") << object;
    EXPECT_EQ(toJS(date), "new Date (5)");
    EXPECT_EQ(toJS(str("say \"hi\"")), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(toJS(num(NAN)), "NaN");
    Atom error = newError("boom");
    EXPECT_EQ(toJS(error), "({errorID:0,message:\"boom\",name:\"Error\"})")
        << "an Error is an object of its public properties until errors cross";
  });
}

TEST_F(ExternalInterfaceTest, CallEvaluatesItsScriptThenFallsBackToTheRequest) {
  run([&] {
    // The evaluation script, exactly; a null answer falls back to the request, whose null answer is null.
    EXPECT_EQ(call({str("f"), integer(1), korvex::kTrueAtom}), korvex::kNullObjectAtom);
    ASSERT_EQ(externalFakes().evaluated.size(), 1u);
    EXPECT_EQ(externalFakes().evaluated[0],
              "try { __vexil__toXML(f(1,true)) ; } catch (e) { \"<undefined/>\"; }");
    ASSERT_EQ(externalFakes().requests.size(), 1u);
    EXPECT_EQ(
        externalFakes().requests[0],
        "<invoke name=\"f\" returntype=\"xml\"><arguments><number>1</number><true/></arguments></invoke>");
    EXPECT_EQ(externalFakes().initCalls, 1);

    // With an object id and errors crossing.
    externalFakes().activeXAnswer = true;
    externalFakes().objectIdText = "movie";
    marshall(true);
    call({str("a.b"), str("x")});
    EXPECT_EQ(
        externalFakes().evaluated[1],
        "try { document.getElementById(\"movie\").SetReturnValue(__vexil__toXML(a.b(\"x\")) ); } catch (e) { "
        "document.getElementById(\"movie\").SetReturnValue(\"<exception>\" + e + \"</exception>\"); }");
    marshall(false);
    externalFakes().activeXAnswer = false;

    // An answer of the evaluation is read as a value; no request is made.
    externalFakes().evalReply = "<array><property id=\"0\"><string>ok</string></property></array>";
    Atom answer = call({str("g")});
    EXPECT_EQ(text(get(answer, "0")), "ok");
    EXPECT_EQ(externalFakes().requests.size(), 2u);
    externalFakes().evalReply = "<class>vexil.external.ExternalInterface</class>";
    EXPECT_EQ(call({str("g")}), external->toAtom());

    // A name that is no dotted identifier path never reaches host script; its attribute is escaped.
    externalFakes().evalReply.reset();
    externalFakes().callOutReply = "<number>7</number>";
    const size_t evaluated = externalFakes().evaluated.size();
    EXPECT_EQ(number(call({str("alert(\"x\");f")})), 7);
    EXPECT_EQ(externalFakes().evaluated.size(), evaluated);
    EXPECT_EQ(externalFakes().requests.back(),
              "<invoke name=\"alert(&quot;x&quot;);f\" returntype=\"xml\"><arguments></arguments></invoke>");
    EXPECT_EQ(number(call({str("")})), 7);
    EXPECT_EQ(externalFakes().evaluated.size(), evaluated);

    // An argument with an own length that is no Array fails while the request is built.
    externalFakes().callOutReply.reset();
    Atom sized = plainObject();
    set(sized, "length", integer(1));
    EXPECT_EQ(errorOf([&] { call({str("h"), sized}); }), 1034);
  });
}

TEST_F(ExternalInterfaceTest, TheReplyIsParsedKeepingWhitespaceAndTheSettingIsRestored) {
  run([&] {
    std::string version =
        text(asMovie([&] { return get(classNamed("vexil.system::Capabilities")->toAtom(), "version"); }));
    externalFakes().callOutReply = "<string> a </string>";
    set(xml->toAtom(), "ignoreWhitespace", korvex::kTrueAtom);
    std::string answer = text(call({str("f(")}));
    EXPECT_EQ(get(xml->toAtom(), "ignoreWhitespace"), korvex::kTrueAtom);
    // The version's second field ("WIN 32,0,..." gives 32) decides.
    const size_t space = version.find(' ');
    const int major = std::atoi(version.c_str() + space + 1);
    EXPECT_EQ(answer, major > 9 ? " a " : "a") << version;

    externalFakes().callOutReply = "<string>unclosed";
    EXPECT_GT(errorOf([&] { call({str("f(")}); }), 1000);
    set(xml->toAtom(), "ignoreWhitespace", korvex::kTrueAtom);
  });
}

TEST_F(ExternalInterfaceTest, CallbacksAnswerTheRequestInTheFormItAsks) {
  run([&] {
    asMovie([&] {
      return PlatformWorld::call(external->toAtom(), "addCallback", {str("t"), callback("triple")});
    });
    EXPECT_EQ(externalFakes().callbackName, "t");
    EXPECT_FALSE(externalFakes().wasNull);
    keep[5] = object(externalFakes().wrapper);

    // An XML request: whitespace between the arguments stays, so the space is an argument of its own.
    EXPECT_EQ(callIn(str("<invoke name=\"t\" returntype=\"xml\"><arguments><number>1</number> "
                         "<number>2</number></arguments></invoke>"),
                     korvex::kNullObjectAtom),
              "<array><property id=\"0\"><number>1</number></property><property "
              "id=\"1\"><undefined/></property><property id=\"2\"><number>2</number></property></array>");
    EXPECT_EQ(callIn(str("<invoke name=\"t\" returntype=\"javascript\"><arguments><string>s</string><null/>"
                         "<true/></arguments></invoke>"),
                     korvex::kNullObjectAtom),
              "[\"s\",null,true]");
    // The callback's own argument rules hold: too few arguments is its ArgumentError.
    EXPECT_EQ(errorOf([&] {
                callIn(str("<invoke name=\"t\"><arguments><true/></arguments></invoke>"),
                       korvex::kNullObjectAtom);
              }),
              1063);
    // Arguments the host converted itself: the answer is host script.
    Atom args = array({integer(1), integer(2), integer(3)});
    keep[6] = object(args);
    EXPECT_EQ(callIn(korvex::kNullObjectAtom, args), "[1,2,3]");

    // Errors: an Error propagates unless errors cross; a thrown value that is no Error always propagates.
    asMovie([&] {
      return PlatformWorld::call(external->toAtom(), "addCallback", {str("f"), callback("fail")});
    });
    keep[5] = object(externalFakes().wrapper);
    Atom request = str("<invoke name=\"f\"><arguments/></invoke>");
    EXPECT_EQ(errorOf([&] { callIn(request, korvex::kNullObjectAtom); }), 7);
    marshall(true);
    EXPECT_EQ(callIn(request, korvex::kNullObjectAtom), "<exception>Error: boom</exception>");
    Atom none = array({});
    keep[7] = object(none);
    EXPECT_EQ(callIn(korvex::kNullObjectAtom, none), "throw \"Error: boom\"");
    asMovie([&] {
      return PlatformWorld::call(external->toAtom(), "addCallback", {str("p"), callback("failText")});
    });
    keep[5] = object(externalFakes().wrapper);
    EXPECT_EQ(errorOf([&] { callIn(request, korvex::kNullObjectAtom); }), 0);
    EXPECT_EQ(text(thrown), "plain");

    // A null callback: apply fails inside the try block, so with errors crossing that error is the answer.
    asMovie([&] {
      return PlatformWorld::call(external->toAtom(), "addCallback", {str("n"), korvex::kNullObjectAtom});
    });
    keep[5] = object(externalFakes().wrapper);
    EXPECT_TRUE(externalFakes().wasNull);
    EXPECT_EQ(callIn(korvex::kNullObjectAtom, args).rfind("throw \"TypeError: Error #1009", 0), 0u);
    marshall(false);
    EXPECT_EQ(errorOf([&] { callIn(korvex::kNullObjectAtom, args); }), 1009);
    EXPECT_EQ(externalFakes().callbackCount, 4);
  });
}

TEST_F(ExternalInterfaceTest, CyclicAndDeepValuesEndInStackOverflow) {
  run([&] {
    Atom cyclic = array({});
    keep[5] = object(cyclic);
    set(cyclic, "0", cyclic);
    EXPECT_EQ(errorOf([&] { toXML(cyclic); }), 1023);
    EXPECT_EQ(errorOf([&] { toJS(cyclic); }), 1023);
    Atom nested = array({});
    keep[6] = object(nested);
    for (int i = 0; i < 100000; i++) {
      nested = array({nested});
      keep[6] = object(nested);
    }
    EXPECT_EQ(errorOf([&] { toXML(nested); }), 1023);
    EXPECT_EQ(errorOf([&] { toJS(nested); }), 1023);
    std::string deep;
    for (int i = 0; i < 2000; i++) deep += "<array><property id=\"0\">";
    deep += "<null/>";
    for (int i = 0; i < 2000; i++) deep += "</property></array>";
    EXPECT_EQ(errorOf([&] { toAS(deep.c_str()); }), 1023);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
