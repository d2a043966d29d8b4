// The compiled halves of SQLConnection, SQLStatement, EncryptedLocalStore and FileReference over recording
// fakes of their natives (fakes_data), as code of an application movie: the order of the checks and their
// errors, the transaction and savepoint texts handed to the natives, the generated savepoint names, the
// update-listener count, the statement's text rules, the store's status errors, and what save and load
// hand to the file-reference natives.
#include <functional>
#include <string>
#include <vector>

#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/fakes_data/data_fakes.h"
#include "tests/scripts/platform/url_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"

namespace scripts_platform::testing {
namespace {

using Calls = std::vector<std::string>;

class DataClassesTest : public UrlWorld {
 protected:
  void SetUp() override {
    UrlWorld::SetUp();
    run([&] {
      fakes::resetDataFakes();
      core->setDebugger(&debugger());  // the message texts are written out with one attached
    });
  }
  void TearDown() override {
    run([&] {
      core->setDebugger(nullptr);
      fakes::resetDataFakes();
    });
    debugger_.reset();
    UrlWorld::TearDown();
  }
  fakes::DataNatives& natives() { return fakes::dataNatives(); }
  korvex::ClassClosure* dataClass(const char* name) { return classNamed(std::string("vexil.data::") + name); }
  // A new instance of vexil.data::`name`, kept in `slot`.
  Atom make(const char* name, size_t slot, std::initializer_list<Atom> args = {}) {
    Atom a = construct(dataClass(name), args);
    keep[slot] = object(a);
    return a;
  }
  // A ByteArray holding `bytes`, kept in `slot`.
  Atom bytes(const std::string& content, size_t slot) {
    Atom a = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    keep[slot] = object(a);
    auto* b = static_cast<korvex::ByteArrayObject*>(object(a));
    b->array().write(content.data(), uint32_t(content.size()));
    return a;
  }
  // The calls recorded while f ran, and the error it threw (-1: none).
  Calls callsOf(const std::function<void()>& f, int32_t* error = nullptr) {
    natives().calls.clear();
    const int32_t e = errorOf(f);
    if (error) *error = e;
    return natives().calls;
  }
  std::string message() { return text(get(thrown, "message")); }
  std::string className() {
    return qualifiedName(static_cast<korvex::ClassClosure*>(object(get(thrown, "constructor"))));
  }
  tarro::support::SilentDebugger& debugger() {
    debugger_ = std::make_unique<tarro::support::SilentDebugger>(core);
    return *debugger_;
  }
  static constexpr Atom null = korvex::kNullObjectAtom;
  std::unique_ptr<tarro::support::SilentDebugger> debugger_;
};

TEST_F(DataClassesTest, OnlyApplicationContentMakesConnectionsAndStatements) {
  as(kRemoteMovie, [&] {
    for (const char* name : {"SQLConnection", "SQLStatement"}) {
      EXPECT_EQ(errorOf([&] { make(name, 2); }), 3205) << name;
      EXPECT_EQ(className(), "SecurityError") << name;
      EXPECT_EQ(message(), "Error #3205: Only application-sandbox content can access this feature.") << name;
    }
  });
  as(kApplicationMovie, [&] {
    EXPECT_EQ(errorOf([&] { make("SQLConnection", 2); }), -1);
    EXPECT_EQ(get(dataClass("SQLConnection")->toAtom(), "isSupported"), korvex::kTrueAtom);
  });
}

TEST_F(DataClassesTest, OpenChecksTheConnectionThenTheKeyBeforeTheNative) {
  as(kApplicationMovie, [&] {
    Atom c = make("SQLConnection", 2);
    struct Case {
      const char* name;
      bool connected;
      int keyLength;  // -1: no key
      bool file;
      int32_t error;
    };
    const Case cases[] = {
        {"15-byte key", false, 15, true, 3140},        {"17-byte key", false, 17, true, 3140},
        {"16 bytes, no file", false, 16, false, 3141}, {"16 bytes and a file", false, 16, true, -1},
        {"no key, no file", false, -1, false, -1},     {"open again, bad key", true, 15, true, 3101},
    };
    for (const Case& c2 : cases) {
      natives().connected = c2.connected;
      Atom key = c2.keyLength < 0 ? null : bytes(std::string(size_t(c2.keyLength), 'k'), 3);
      Atom file = c2.file ? str("db") : null;
      int32_t error = 0;
      Calls calls = callsOf(
          [&] {
            call(c, "open", {file, str("create"), korvex::kFalseAtom, integer(1024), key});
          },
          &error);
      EXPECT_EQ(error, c2.error) << c2.name;
      const std::string keyText = c2.keyLength < 0 ? "null" : std::to_string(c2.keyLength) + " bytes";
      EXPECT_EQ(calls, c2.error == -1
                           ? Calls{"internalOpen(" + text(file) + ", create, false, 1024, " + keyText + ")"}
                           : Calls{})
          << c2.name;
      calls = callsOf(
          [&] {
            call(c, "openAsync", {file, str("read"), null, korvex::kTrueAtom, integer(2048), key});
          },
          &error);
      EXPECT_EQ(error, c2.error) << c2.name << " (asynchronous)";
      EXPECT_EQ(calls, c2.error == -1 ? Calls{"internalOpenAsync(" + text(file) +
                                              ", read, null, true, 2048, " + keyText + ")"}
                                      : Calls{})
          << c2.name << " (asynchronous)";
    }
    natives().connected = false;
    EXPECT_EQ(callsOf([&] { call(c, "open"); }), Calls{"internalOpen(null, create, false, 1024, null)"})
        << "the defaults";
    EXPECT_EQ(errorOf([&] {
                call(c, "open", {str("db"), str("create"), korvex::kFalseAtom, integer(1024), bytes("x", 3)});
              }),
              3140);
    EXPECT_EQ(className(), "ArgumentError");
    EXPECT_EQ(message(),
              "Error #3140: The encryption key size specified was not valid for this operation. Keys must be "
              "exactly 16 bytes in length");
  });
}

TEST_F(DataClassesTest, BeginSendsItsLockTypeOnceAndLetsCommitFollowAQueuedBegin) {
  as(kApplicationMovie, [&] {
    Atom c = make("SQLConnection", 2);
    int32_t error = 0;
    EXPECT_EQ(callsOf([&] { call(c, "begin"); }, &error), Calls{});
    EXPECT_EQ(error, 3104) << "closed";
    EXPECT_EQ(className(), "vexil.errors::IllegalOperationError");
    natives().connected = true;
    struct Case {
      Atom lockType;
      const char* sent;  // null: 3112
    };
    const Case cases[] = {{str("deferred"), "begin deferred;"},
                          {str("exclusive"), "begin exclusive;"},
                          {str("immediate"), "begin immediate;"},
                          {null, "begin ;"},
                          {str("DEFERRED"), nullptr},
                          {str(""), nullptr},
                          {str("deferred "), nullptr}};
    for (const Case& k : cases) {
      Calls calls = callsOf([&] { call(c, "begin", {k.lockType}); }, &error);
      if (k.sent) {
        EXPECT_EQ(calls, Calls{std::string("internalBegin(") + k.sent + ", null)"}) << text(k.lockType);
      } else {
        EXPECT_EQ(error, 3112) << text(k.lockType);
        EXPECT_EQ(calls, Calls{}) << text(k.lockType);
      }
    }
    // Inside a transaction nothing is sent and the lock type is not looked at.
    natives().inTransaction = true;
    EXPECT_EQ(callsOf([&] { call(c, "begin", {str("bogus")}); }, &error), Calls{});
    EXPECT_EQ(error, -1);
    natives().inTransaction = false;

    // The begin above was queued, not run: commit passes the transaction check, and clears the flag.
    EXPECT_EQ(callsOf([&] { call(c, "commit"); }), Calls{"internalCommit(null)"});
    EXPECT_EQ(callsOf([&] { call(c, "commit"); }, &error), Calls{});
    EXPECT_EQ(error, 3105);
    EXPECT_EQ(message(), "Error #3105: Operation is only allowed if a connection has an open transaction.");
    EXPECT_EQ(callsOf([&] { call(c, "rollback"); }, &error), Calls{});
    EXPECT_EQ(error, 3105);
    call(c, "begin");
    EXPECT_EQ(callsOf([&] { call(c, "rollback"); }), Calls{"internalRollback(null)"});
    call(c, "begin");
    call(c, "close");
    EXPECT_EQ(errorOf([&] { call(c, "commit"); }), 3105) << "close clears the flag";
    natives().inTransaction = true;
    EXPECT_EQ(callsOf([&] { call(c, "commit"); }), Calls{"internalCommit(null)"}) << "an open transaction";
  });
}

TEST_F(DataClassesTest, SavepointTextsQuoteTheirNamesAndGeneratedNamesAreAStack) {
  as(kApplicationMovie, [&] {
    Atom c = make("SQLConnection", 2);
    natives().connected = true;
    EXPECT_EQ(callsOf([&] {
                call(c, "setSavepoint", {str("a")});
                call(c, "setSavepoint");
                call(c, "setSavepoint");
                call(c, "rollbackToSavepoint", {str("a")});
                call(c, "releaseSavepoint");
                call(c, "releaseSavepoint");
                call(c, "releaseSavepoint");
                call(c, "rollbackToSavepoint");
              }),
              (Calls{"internalSetSavepoint(savepoint \"a\";, null)",
                     "internalSetSavepoint(savepoint \"$tarro_sp$0\";, null)",
                     "internalSetSavepoint(savepoint \"$tarro_sp$1\";, null)",
                     "internalRollbackSavepoint(rollback to \"a\";, null)",
                     "internalReleaseSavepoint(release savepoint \"$tarro_sp$1\";, null)",
                     "internalReleaseSavepoint(release savepoint \"$tarro_sp$0\";, null)",
                     "internalReleaseSavepoint(release savepoint \"\";, null)",
                     "internalRollbackSavepoint(rollback to \"\";, null)"}));
    // A double quote inside a name is doubled: the name cannot end the quoted name early.
    EXPECT_EQ(callsOf([&] { call(c, "setSavepoint", {str("x\"; drop table t; --")}); }),
              Calls{"internalSetSavepoint(savepoint \"x\"\"; drop table t; --\";, null)"});
    int32_t error = 0;
    for (Atom bad : {str(""), core->newStringUTF16(u"a\0b", 3)->toAtom()}) {
      for (const char* method : {"setSavepoint", "releaseSavepoint", "rollbackToSavepoint"}) {
        EXPECT_EQ(callsOf([&] { call(c, method, {bad}); }, &error), Calls{}) << method;
        EXPECT_EQ(error, 3141) << method;
        EXPECT_EQ(className(), "ArgumentError");
      }
    }
    // Without a transaction or a queued begin or savepoint, release and roll back are refused.
    Atom fresh = make("SQLConnection", 3);
    EXPECT_EQ(errorOf([&] { call(fresh, "releaseSavepoint", {str("a")}); }), 3105);
    EXPECT_EQ(errorOf([&] { call(fresh, "rollbackToSavepoint", {str("a")}); }), 3105);
    natives().connected = false;
    EXPECT_EQ(errorOf([&] { call(fresh, "setSavepoint"); }), 3104);
  });
}

TEST_F(DataClassesTest, TheOtherOperationsCheckNameConnectionTransactionAndKeyInThatOrder) {
  as(kApplicationMovie, [&] {
    Atom c = make("SQLConnection", 2);
    Atom key15 = bytes(std::string(15, 'k'), 3);
    Atom key16 = bytes(std::string(16, 'k'), 4);
    struct Case {
      const char* name;
      std::function<void()> use;
      bool connected;
      bool inTransaction;
      int32_t error;
      Calls calls;
    };
    const Case cases[] = {
        {"attach null name", [&] { call(c, "attach", {null}); }, false, false, 3102, {}},
        {"attach empty name", [&] { call(c, "attach", {str("")}); }, true, true, 3102, {}},
        {"attach closed", [&] { call(c, "attach", {str("x")}); }, false, false, 3104, {}},
        {"attach in transaction", [&] { call(c, "attach", {str("x")}); }, true, true, 3103, {}},
        {"attach short key",
         [&] {
           call(c, "attach", {str("x"), str("f"), null, key15});
         },
         true,
         false,
         3140,
         {}},
        {"attach key, no file",
         [&] {
           call(c, "attach", {str("x"), null, null, key16});
         },
         true,
         false,
         3141,
         {}},
        {"attach",
         [&] {
           call(c, "attach", {str("x"), str("f"), null, key16});
         },
         true,
         false,
         -1,
         {"internalAttach(x, f, null, 16 bytes)"}},
        {"detach empty name", [&] { call(c, "detach", {str("")}); }, false, false, 3102, {}},
        {"detach in transaction", [&] { call(c, "detach", {str("x")}); }, true, true, 3103, {}},
        {"detach", [&] { call(c, "detach", {str("x")}); }, true, false, -1, {"internalDetach(x, null)"}},
        {"analyze in transaction",
         [&] { call(c, "analyze"); },
         true,
         true,
         -1,
         {"internalAnalyze(null, null)"}},
        {"analyze closed", [&] { call(c, "analyze", {str("t")}); }, false, false, 3104, {}},
        {"deanalyze in transaction", [&] { call(c, "deanalyze"); }, true, true, 3103, {}},
        {"deanalyze", [&] { call(c, "deanalyze"); }, true, false, -1, {"internalDeanalyze(null)"}},
        {"compact in transaction", [&] { call(c, "compact"); }, true, true, 3103, {}},
        {"compact", [&] { call(c, "compact"); }, true, false, -1, {"internalClean(null)"}},
        {"cancel closed", [&] { call(c, "cancel"); }, false, false, 3104, {}},
        {"cancel in transaction", [&] { call(c, "cancel"); }, true, true, -1, {"internalCancel(null)"}},
        {"reencrypt in transaction", [&] { call(c, "reencrypt", {key16}); }, true, true, 3103, {}},
        {"reencrypt short key", [&] { call(c, "reencrypt", {key15}); }, true, false, 3140, {}},
        {"reencrypt null key", [&] { call(c, "reencrypt", {null}); }, true, false, 2007, {}},
        {"reencrypt",
         [&] { call(c, "reencrypt", {key16}); },
         true,
         false,
         -1,
         {"internalRekey(16 bytes, null)"}},
        {"cacheSize in transaction", [&] { set(c, "cacheSize", integer(10)); }, true, true, 3103, {}},
        {"cacheSize",
         [&] { set(c, "cacheSize", integer(10)); },
         true,
         false,
         -1,
         {"internalSetCacheSize(10)"}},
        {"columnNameStyle closed", [&] { set(c, "columnNameStyle", str("long")); }, false, false, 3104, {}},
        {"columnNameStyle",
         [&] { set(c, "columnNameStyle", str("short")); },
         true,
         true,
         -1,
         {"internalSetColumnNameStyle(short)"}},
        {"close closed", [&] { call(c, "close"); }, false, false, -1, {"internalClose(null)"}},
    };
    for (const Case& k : cases) {
      natives().connected = k.connected;
      natives().inTransaction = k.inTransaction;
      int32_t error = 0;
      EXPECT_EQ(callsOf(k.use, &error), k.calls) << k.name;
      EXPECT_EQ(error, k.error) << k.name;
      if (k.error == 2007) EXPECT_EQ(message(), "Error #2007: Parameter newEncryptionKey must be non-null.");
      if (k.error == 3102) EXPECT_EQ(className(), "ArgumentError") << k.name;
    }
  });
}

TEST_F(DataClassesTest, LoadSchemaNamesItsKindAndTheGettersAnswerForAClosedConnection) {
  as(kApplicationMovie, [&] {
    Atom c = make("SQLConnection", 2);
    EXPECT_EQ(text(get(c, "columnNameStyle")), "default");
    EXPECT_EQ(number(get(c, "lastInsertRowID")), 0);
    natives().connected = true;
    EXPECT_EQ(text(get(c, "columnNameStyle")), "long") << "the native's answer";
    EXPECT_EQ(number(get(c, "lastInsertRowID")), 7);

    EXPECT_EQ(callsOf([&] { call(c, "loadSchema"); }),
              Calls{"internalLoadSchema(null, null, main, true, null)"});
    struct Case {
      const char* schemaClass;
      const char* kind;
    };
    for (const Case& k : {Case{"SQLIndexSchema", "index"}, Case{"SQLTableSchema", "table"},
                          Case{"SQLTriggerSchema", "trigger"}, Case{"SQLViewSchema", "view"}})
      EXPECT_EQ(callsOf([&] {
                  call(c, "loadSchema",
                       {dataClass(k.schemaClass)->toAtom(), str("t"), str("temp"), korvex::kFalseAtom});
                }),
                Calls{std::string("internalLoadSchema(") + k.kind + ", t, temp, false, null)"})
          << k.schemaClass;
    int32_t error = 0;
    for (korvex::ClassClosure* wrong :
         {toplevel->builtinClass(scripts_core_ids::kClass_String), dataClass("SQLSchema")}) {
      EXPECT_EQ(callsOf([&] { call(c, "loadSchema", {wrong->toAtom()}); }, &error), Calls{});
      EXPECT_EQ(error, 3111);
    }
    EXPECT_EQ(message(), "Error #3111: An invalid schema type was specified.");
  });
}

TEST_F(DataClassesTest, UpdateListenersAreCountedPerAddAndPerRemovalOfARegisteredType) {
  as(kApplicationMovie, [&] {
    Atom c = make("SQLConnection", 2);
    Atom listener = get(construct(dataClass("SQLConnection")), "close");  // any function
    keep[3] = object(listener);
    call(c, "addEventListener", {str("update"), listener});
    call(c, "addEventListener", {str("update"), listener});
    EXPECT_EQ(natives().updateRegistrations, 2) << "the same listener twice counts twice";
    call(c, "removeEventListener", {str("update"), listener});
    EXPECT_EQ(natives().updateRegistrations, 1);
    EXPECT_EQ(call(c, "hasEventListener", {str("update")}), korvex::kFalseAtom);
    call(c, "removeEventListener", {str("update"), listener});
    EXPECT_EQ(natives().updateRegistrations, 1) << "no listener of the type before the removal";
    call(c, "addEventListener", {str("insert"), listener});
    call(c, "addEventListener", {str("open"), listener});
    call(c, "removeEventListener", {str("delete"), listener});
    EXPECT_EQ(natives().updateRegistrations, 2);
    call(c, "removeEventListener", {str("open"), listener});
    call(c, "removeEventListener", {str("insert"), listener});
    EXPECT_EQ(natives().updateRegistrations, 1);
  });
}

TEST_F(DataClassesTest, StatementTextIsKeptWithLineFeedsAndGuardedWhileExecuting) {
  as(kApplicationMovie, [&] {
    Atom st = make("SQLStatement", 2);
    EXPECT_EQ(text(get(st, "text")), "");
    set(st, "text", str("SELECT 'a\r\nb'\r\nFROM t\r"));
    EXPECT_EQ(text(get(st, "text")), "SELECT 'a\n\nb'\n\nFROM t\n") << "every CR becomes LF, in literals too";
    natives().executing = true;
    EXPECT_EQ(errorOf([&] { set(st, "text", str("SELECT 'a\n\nb'\n\nFROM t\n")); }), -1) << "the same text";
    EXPECT_EQ(errorOf([&] { set(st, "text", str("SELECT 2")); }), 3106);
    EXPECT_EQ(message(), "Error #3106: Property cannot be changed while SQLStatement.executing is true.");
    EXPECT_EQ(text(get(st, "text")), "SELECT 'a\n\nb'\n\nFROM t\n");
    natives().executing = false;
    EXPECT_EQ(errorOf([&] { set(st, "text", null); }), 1009);

    Atom params = get(st, "parameters");
    set(params, ":a", integer(1));
    call(st, "clearParameters");
    EXPECT_NE(get(st, "parameters"), params);
    EXPECT_EQ(get(get(st, "parameters"), ":a"), korvex::kUndefinedAtom);
  });
}

TEST_F(DataClassesTest, ExecuteChecksReadinessAndCompletesAChangedTextOfAPreparedStatement) {
  as(kApplicationMovie, [&] {
    Atom st = make("SQLStatement", 2);
    Atom c = make("SQLConnection", 3);
    struct Step {
      const char* name;
      std::function<void()> before;
      int32_t error;
    };
    const Step steps[] = {
        {"no text", [] {}, 3108},
        {"no connection", [&] { set(st, "text", str("SELECT 1")); }, 3109},
        {"closed connection", [&] { set(st, "sqlConnection", c); }, 3104},
        {"executing", [&] { natives().executing = true; }, 3110},
    };
    for (const Step& s : steps) {
      s.before();
      int32_t error = 0;
      EXPECT_EQ(callsOf([&] { call(st, "execute"); }, &error), Calls{}) << s.name;
      EXPECT_EQ(error, s.error) << s.name;
    }
    EXPECT_EQ(message(), "Error #3110: Operation cannot be performed while SQLStatement.executing is true.");
    natives().executing = false;
    natives().connected = true;
    // Not prepared when the text was set: no completion, and nothing to discard.
    EXPECT_EQ(callsOf([&] { call(st, "execute", {integer(5)}); }),
              Calls{"internalExecute(SELECT 1, false, 5, null)"});
    natives().prepared = true;
    natives().sqlComplete = false;
    set(st, "text", str("SELECT 2"));
    EXPECT_EQ(callsOf([&] { call(st, "execute"); }),
              (Calls{"isSQLComplete(SELECT 2)", "internalExecute(SELECT 2;, true, -1, null)"}));
    EXPECT_EQ(text(get(st, "text")), "SELECT 2;");
    EXPECT_EQ(callsOf([&] { call(st, "execute"); }), Calls{"internalExecute(SELECT 2;, false, -1, null)"})
        << "the flag is cleared after one execution";
    natives().sqlComplete = true;
    set(st, "text", str("SELECT 3;"));
    EXPECT_EQ(callsOf([&] { call(st, "execute"); }),
              (Calls{"isSQLComplete(SELECT 3;)", "internalExecute(SELECT 3;, true, -1, null)"}));
  });
}

TEST_F(DataClassesTest, NextAndCancelActOnlyWhileExecuting) {
  as(kApplicationMovie, [&] {
    Atom st = make("SQLStatement", 2);
    int32_t error = 0;
    EXPECT_EQ(callsOf([&] { call(st, "next"); }, &error), Calls{});
    EXPECT_EQ(error, 3107);
    EXPECT_EQ(className(), "vexil.errors::IllegalOperationError");
    EXPECT_EQ(message(),
              "Error #3107: SQLStatement.next may not be called unless SQLResult.complete is false.");
    EXPECT_EQ(callsOf([&] { call(st, "cancel"); }, &error), Calls{});
    EXPECT_EQ(error, -1);
    natives().executing = true;
    EXPECT_EQ(callsOf([&] {
                call(st, "next", {integer(3)});
                call(st, "cancel");
              }),
              (Calls{"internalNext(3, null)", "internalCancel()"}));
    EXPECT_EQ(get(st, "executing"), korvex::kTrueAtom);
  });
}

TEST_F(DataClassesTest, SchemaValuesReplaceMissingArraysWithEmptyOnes) {
  as(kApplicationMovie, [&] {
    Atom result = make("SQLSchemaResult", 2, {null, null, null, null});
    for (const char* part : {"tables", "views", "indices", "triggers"}) {
      Atom a = get(result, part);
      ASSERT_TRUE(korvex::isObject(a)) << part;
      EXPECT_EQ(static_cast<korvex::ArrayObject*>(object(a))->getLength(), 0u) << part;
    }
    EXPECT_NE(get(result, "tables"), get(result, "views")) << "four arrays";
    for (const char* schema : {"SQLTableSchema", "SQLViewSchema"}) {
      Atom t = make(schema, 3, {str("main"), str("t"), str("CREATE TABLE t (a)"), null});
      Atom columns = get(t, "columns");
      ASSERT_TRUE(korvex::isObject(columns)) << schema;
      EXPECT_EQ(static_cast<korvex::ArrayObject*>(object(columns))->getLength(), 0u) << schema;
    }
  });
}

TEST_F(DataClassesTest, TheStoreChecksNameThenDataBeforeItsNatives) {
  as(kApplicationMovie, [&] {
    Atom store = dataClass("EncryptedLocalStore")->toAtom();
    Atom data = bytes("secret", 2);
    struct Case {
      const char* name;
      std::function<void()> use;
      int32_t error;
      const char* message;
    };
    const Case cases[] = {
        {"setItem empty name",
         [&] {
           call(store, "setItem", {str(""), data});
         },
         2085, "Error #2085: Parameter name must be non-empty string."},
        {"setItem null name and data",
         [&] {
           call(store, "setItem", {null, null});
         },
         2007, "Error #2007: Parameter name must be non-null."},
        {"setItem null data",
         [&] {
           call(store, "setItem", {str("a"), null});
         },
         2007, "Error #2007: Parameter data must be non-null."},
        {"getItem empty name", [&] { call(store, "getItem", {str("")}); }, 2085,
         "Error #2085: Parameter name must be non-empty string."},
        {"removeItem null name", [&] { call(store, "removeItem", {null}); }, 2007,
         "Error #2007: Parameter name must be non-null."},
    };
    for (const Case& k : cases) {
      int32_t error = 0;
      EXPECT_EQ(callsOf(k.use, &error), Calls{}) << k.name;
      EXPECT_EQ(error, k.error) << k.name;
      EXPECT_EQ(className(), "ArgumentError") << k.name;
      EXPECT_EQ(message(), k.message) << k.name;
    }
    EXPECT_EQ(callsOf([&] {
                call(store, "setItem", {str("a"), data, korvex::kTrueAtom});
                call(store, "removeItem", {str("a")});
                call(store, "reset");
              }),
              (Calls{"setItemNative(a, secret, true)", "removeItemNative(a)", "resetNative()"}));
    // An empty item reads null; a read hands the native a new empty array.
    EXPECT_EQ(callsOf([&] { EXPECT_EQ(call(store, "getItem", {str("a")}), null); }),
              Calls{"getItemNative(a, 0 bytes)"});
    natives().storedItem = "xyz";
    Atom item = call(store, "getItem", {str("a")});
    ASSERT_TRUE(korvex::isObject(item));
    EXPECT_EQ(static_cast<korvex::ByteArrayObject*>(object(item))->array().length(), 3u);
  });
}

TEST_F(DataClassesTest, EveryStoreStatusRaisesItsErrorWithIdZero) {
  as(kApplicationMovie, [&] {
    Atom store = dataClass("EncryptedLocalStore")->toAtom();
    Atom data = bytes("d", 2);
    struct Case {
      uint32_t status;
      const char* errorClass;
      const char* message;
    };
    const Case cases[] = {
        {1, "vexil.errors::IOError", "EncryptedLocalStore database access error"},
        {2, "vexil.errors::IOError", "EncryptedLocalStore internal error"},
        {3, "vexil.errors::MemoryError", "EncryptedLocalStore is out of memory"},
        {4, "vexil.errors::IllegalOperationError", ""},
        {5, "Error", "EncryptedLocalStore may not use publisher IDs passed in from Dorvik"},
        {6, "vexil.errors::IllegalOperationError",
         "An error was encountered while computing the application's digest."},
        {7, "vexil.errors::IllegalOperationError",
         "The EncryptedLocalStore item belongs to an app with a different digest."},
        {8, "vexil.errors::IOError", "EncryptedLocalStore is not supported on the current platform"},
        {9, "vexil.errors::IOError", "EncryptedLocalStore version mismatch"},
        {10, "Error", "general internal error"},
        {4000000000u, "Error", "general internal error"},
    };
    for (const Case& k : cases) {
      natives().storeStatus = k.status;
      const std::function<void()> uses[] = {[&] {
                                              call(store, "setItem", {str("a"), data});
                                            },
                                            [&] { call(store, "getItem", {str("a")}); },
                                            [&] { call(store, "removeItem", {str("a")}); },
                                            [&] { call(store, "reset"); }};
      for (const auto& use : uses) {
        EXPECT_EQ(errorOf(use), 0) << k.status << ": error id 0";
        EXPECT_EQ(className(), k.errorClass) << k.status;
        EXPECT_EQ(message(), k.message) << k.status;
      }
    }
    natives().storeStatus = 0;
    EXPECT_EQ(errorOf([&] { call(store, "reset"); }), -1);
  });
}

TEST_F(DataClassesTest, FileReferenceExtensionIsTheTextAfterTheLastDot) {
  as(kApplicationMovie, [&] {
    Atom ref = construct(urlClass("FileReference"));
    keep[2] = object(ref);
    struct Case {
      const char* name;  // null: no name
      const char* extension;
    };
    const Case cases[] = {{"photo.JPG", "JPG"}, {"archive.tar.gz", "gz"}, {"README", nullptr},
                          {"x.", ""},           {".profile", "profile"},  {"", nullptr},
                          {nullptr, nullptr}};
    for (const Case& k : cases) {
      natives().fileName = k.name ? std::optional<std::string>(k.name) : std::nullopt;
      Atom e = get(ref, "extension");
      if (k.extension)
        EXPECT_EQ(text(e), k.extension) << (k.name ? k.name : "(none)");
      else
        EXPECT_TRUE(korvex::isNull(e)) << (k.name ? k.name : "(none)");
    }
  });
}

TEST_F(DataClassesTest, FileReferenceSaveWritesTheDataFromTheStartAndLoadGetsANewArray) {
  Atom xml = 0;
  run([&] {  // outside a movie's code, whose context has no default namespace for the parser
    xml = construct(toplevel->builtinClass(scripts_core_ids::kClass_XML), {str("<a><b>1</b></a>")});
    keep[4] = object(xml);
  });
  as(kApplicationMovie, [&] {
    Atom ref = construct(urlClass("FileReference"));
    keep[2] = object(ref);
    Atom array = bytes("ABCDEF", 3);
    static_cast<korvex::ByteArrayObject*>(object(array))->array().setPosition(4);
    struct Case {
      const char* name;
      Atom data;
      Atom fileName;
      const char* bytes;
      const char* passedName;
    };
    const Case cases[] = {
        {"number", integer(12), str("n.txt"), "12", "n.txt"},
        {"string", str("h\xC3\xA9"), null, "h\xC3\xA9", ""},
        {"XML", xml, str("a.xml"), "<a>\n  <b>1</b>\n</a>", "a.xml"},
        {"ByteArray at position 4", array, null, "ABCDEF", ""},
        {"Boolean", korvex::kTrueAtom, null, "true", ""},
    };
    for (const Case& k : cases) {
      natives().savedBytes.clear();
      natives().savedPosition = 99;
      EXPECT_EQ(callsOf([&] {
                  call(ref, "save", {k.data, k.fileName});
                }),
                Calls{std::string("_save(") + k.passedName + ")"})
          << k.name;
      EXPECT_EQ(natives().savedBytes, k.bytes) << k.name;
      EXPECT_EQ(natives().savedPosition, 0u) << k.name;
    }
    EXPECT_EQ(static_cast<korvex::ByteArrayObject*>(object(array))->array().position(), 4u)
        << "the caller's array";
    EXPECT_EQ(callsOf([&] { call(ref, "save", {array}); }), Calls{"_save()"}) << "no name: the empty string";

    // No data, or data whose conversion throws an Error: ArgumentError "data" with id 0, before any dialog.
    Atom throwing = construct(toplevel->objectClass());
    keep[5] = object(throwing);
    set(throwing, "toString", get(construct(dataClass("SQLStatement")), "next"));  // throws 3107 when called
    for (Atom bad : {null, korvex::kUndefinedAtom, throwing}) {
      int32_t error = 0;
      EXPECT_EQ(callsOf([&] { call(ref, "save", {bad}); }, &error), Calls{})
          << text(bad == throwing ? str("throwing") : bad);
      EXPECT_EQ(error, 0);
      EXPECT_EQ(className(), "ArgumentError");
      EXPECT_EQ(message(), "data");
    }

    natives().fileContent = "loaded";
    EXPECT_EQ(callsOf([&] { call(ref, "load"); }), Calls{"_load(0 bytes)"}) << "a new empty array";
  });
}

}  // namespace
}  // namespace scripts_platform::testing
