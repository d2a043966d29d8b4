// The SQL natives as the compiled halves call them, over the natives' shared world: a real player with
// the platform library, a sandbox home of the test's own, database files under its "Local Store". A
// synchronous connection runs each request inline (its reports dispatched or thrown at once); an
// asynchronous one runs them on its worker and reports on the player's message drain, in submission order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "natives/net/responder_object.h"
#include "platform/host/files/file_manager.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "storage/sql/natives/sql_objects.h"
#include "tests/natives/support/natives_world.h"
#include "tests/support/movie_code_contexts.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

namespace fs = std::filesystem;
namespace nat = scripts_platform::natives;
using coreplayer::SQLConnectionObject;
using coreplayer::SQLStatementObject;
using korvex::Atom;

struct HomeParts : coreplayer::PlayerParts {
  HomeParts() {
    home = fs::temp_directory_path() / ("sql-natives-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Local Store");
  }
  ~HomeParts() override { fs::remove_all(home); }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return std::make_unique<host::CTFileManager>((home / "Documents").string());
  }
  fs::path home;
};

void grantAll(coreplayer::PlayerAvmCore*, const char*) {}

class SqlNativesTest : public NativesWorld {
 protected:
  SqlNativesTest() : NativesWorld(parts) {}
  void SetUp() override {
    NativesWorld::SetUp();
    coreplayer::setPrivilegeCheck(&grantAll);
  }
  void TearDown() override {
    coreplayer::setPrivilegeCheck(nullptr);
    NativesWorld::TearDown();
    coreplayer::asyncRegistry().purge(player);
  }

  // A File of the sandbox's "Local Store" (kept in `slot`).
  Atom file(const char* name, size_t slot) {
    const std::string path = (parts.home / "Local Store" / name).string();
    Atom f = construct(platformClass(scripts_platform_ids::kClass_File), {str(path.c_str())});
    keep[slot] = object(f);
    return f;
  }
  SQLConnectionObject* newConnection(size_t slot) {
    // The instances as the class makes them; their script constructors are the compiled halves'.
    auto* c = static_cast<SQLConnectionObject*>(
        coreplayer::createSQLConnectionInstance(platformClass(scripts_platform_ids::kClass_SQLConnection)));
    keep[slot] = c;
    return c;
  }
  SQLStatementObject* newStatement(SQLConnectionObject* connection, size_t slot) {
    auto* statement = static_cast<SQLStatementObject*>(
        coreplayer::createSQLStatementInstance(platformClass(scripts_platform_ids::kClass_SQLStatement)));
    keep[slot] = statement;
    nat::SQLStatement_set_sqlConnection(statement, connection);
    return statement;
  }
  korvex::String* s(const char* text) { return core->newStringUTF8Cstr(text); }
  // A parameters object: {name: value, …}.
  Atom params(std::initializer_list<std::pair<const char*, Atom>> values) {
    Atom o = construct(toplevel->objectClass());
    for (const auto& [name, value] : values) toplevel->setPublicProperty(object(o), s(name), value);
    return o;
  }
  void execute(SQLStatementObject* statement, const char* text, Atom parameters = korvex::kNullObjectAtom,
               int32_t prefetch = -1) {
    nat::SQLStatement_private_internalExecute(statement, s(text), parameters, true, prefetch, nullptr);
  }
  // The rows of the oldest result as "a=1,b=x;…" in column order `names`.
  std::string rowsOf(SQLStatementObject* statement, std::initializer_list<const char*> names) {
    korvex::ScriptObject* result = nat::SQLStatement_getResult(statement);
    if (!result) return "<no result>";
    Atom data = get(result->toAtom(), "data");
    if (!korvex::isObject(data)) return "<null>";
    auto* rows = static_cast<korvex::ArrayObject*>(object(data));
    std::string out;
    for (uint32_t i = 0; i < rows->getLength(); ++i) {
      for (const char* n : names) out += std::string(n) + "=" + text(get(rows->getUintProperty(i), n)) + ",";
      out += ";";
    }
    return out;
  }
  // A 16-byte key of `fill` bytes (kept in `slot`).
  korvex::ByteArrayObject* key(int fill, size_t slot) {
    Atom k = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    keep[slot] = object(k);
    for (uint32_t i = 0; i < 16; ++i) object(k)->setUintProperty(i, korvex::intToAtom(fill + int(i)));
    return static_cast<korvex::ByteArrayObject*>(object(k));
  }
  std::vector<std::string> typesHeard() const {
    std::vector<std::string> out;
    for (const Delivery& d : log) out.push_back(d.listener + ":" + d.type);
    return out;
  }
  void listen(korvex::ScriptObject* target, const char* name, std::initializer_list<const char*> types,
              size_t slot) {
    Atom l = newListener(name);
    keep[slot] = object(l);
    // The registry's own registration (SQLConnection's addEventListener override is its compiled half's),
    // under the movie's code context as the movie's code would register.
    Atom made = newDispatcher();
    korvex::MethodFrame frame(core, dispatcherOf(made)->getCreatorCodeContext());
    for (const char* t : types)
      static_cast<coreplayer::EventDispatcherObject*>(target)->addEventListener(
          core->internStringLatin1(t), object(handlerOf(l)), false, 0, false);
  }

  HomeParts parts;
  // A script error escaping `f` fails the test with its text.
  void explain(const std::function<void()>& f) {
    const int32_t id = errorOf(f);
    if (id >= 0) ADD_FAILURE() << "thrown " << id << ": " << text(thrown);
  }
};

TEST_F(SqlNativesTest, ASynchronousConnectionStoresAndReadsRowsAsObjectsAndThrowsItsErrors) {
  run([&] {
    explain([&] {
      SQLConnectionObject* c = newConnection(3);
      listen(c, "conn", {"open", "begin", "commit", "close"}, 4);
      nat::SQLConnection_private_internalOpen(c, file("sync.db", 5), s("create"), false, 1024, nullptr);
      ASSERT_TRUE(nat::SQLConnection_get_connected(c));
      EXPECT_EQ(nat::SQLConnection_get_pageSize(c), 1024u);
      EXPECT_TRUE(fs::exists(parts.home / "Local Store" / "sync.db"));

      SQLStatementObject* st = newStatement(c, 6);
      listen(st, "stmt", {"result"}, 7);
      execute(st,
              "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, ok BOOLEAN, at DATE, doc XML)");
      EXPECT_EQ(rowsOf(st, {}), "<null>");

      nat::SQLConnection_private_internalBegin(c, s("BEGIN DEFERRED"), nullptr);
      EXPECT_TRUE(nat::SQLConnection_get_inTransaction(c));
      // Parameters by name and by position; a text carrying SQL is stored as text.
      execute(st, "INSERT INTO t (name, score, ok) VALUES (:name, :score, :ok)",
              params({{":name", str("it's; DROP TABLE t")},
                      {":score", core->doubleToAtom(2.5)},
                      {":ok", korvex::kTrueAtom}}));
      korvex::ScriptObject* insert = nat::SQLStatement_getResult(st);
      ASSERT_NE(insert, nullptr);
      EXPECT_EQ(korvex::AvmCore::toNumber(get(insert->toAtom(), "rowsAffected")), 1);
      EXPECT_EQ(korvex::AvmCore::toNumber(get(insert->toAtom(), "lastInsertRowID")), 1);
      Atom positional = construct(toplevel->objectClass());
      object(positional)->setUintProperty(0, str("two"));
      object(positional)->setUintProperty(1, korvex::intToAtom(7));
      execute(st, "INSERT INTO t (name, score) VALUES (?, ?)", positional);
      nat::SQLStatement_getResult(st);
      nat::SQLConnection_private_internalCommit(c, nullptr);
      EXPECT_FALSE(nat::SQLConnection_get_inTransaction(c));
      EXPECT_EQ(nat::SQLConnection_get_totalChanges(c), 2);

      execute(st, "SELECT name, score, ok FROM t ORDER BY id");
      EXPECT_EQ(rowsOf(st, {"name", "score", "ok"}),
                "name=it's; DROP TABLE t,score=2.5,ok=true,;name=two,score=7,ok=null,;");

      // Errors of a synchronous connection are thrown, with their ids and the engine's detail.
      EXPECT_EQ(errorOf([&] { execute(st, "SELECT * FROM missing"); }), 3115);
      EXPECT_EQ(text(get(thrown, "detailID")), "2013");
      EXPECT_EQ(text(get(thrown, "details")), "no such table: 'missing'");
      EXPECT_EQ(text(get(thrown, "operation")), "execute");
      EXPECT_EQ(errorOf([&] { execute(st, "PRAGMA user_version"); }), 3115);
      EXPECT_EQ(text(get(thrown, "detailID")), "2005");
      EXPECT_EQ(errorOf([&] { execute(st, "SELECT ?, ?", params({{":a", korvex::intToAtom(1)}})); }), 3115);
      EXPECT_EQ(text(get(thrown, "detailID")), "1004");
      // The table is still there: nothing ran as SQL from the stored text.
      execute(st, "SELECT count(*) AS n FROM t");
      EXPECT_EQ(rowsOf(st, {"n"}), "n=2,;");

      nat::SQLConnection_private_internalClose(c, nullptr);
      EXPECT_FALSE(nat::SQLConnection_get_connected(c));
      EXPECT_EQ(names(), (std::vector<std::string>{"conn", "stmt", "conn", "stmt", "stmt", "conn", "stmt",
                                                   "stmt", "conn"}));
      EXPECT_EQ(typesHeard().front(), "conn:open");
      EXPECT_EQ(typesHeard().back(), "conn:close");
    });
  });
}

TEST_F(SqlNativesTest, TheConnectionsOwnRequestsAndSettings) {
  run([&] {
    explain([&] {
      SQLConnectionObject* c = newConnection(3);
      listen(
          c, "conn",
          {"attach", "detach", "analyze", "deanalyze", "compact", "rollback", "cancel", "insert", "update"},
          4);
      nat::SQLConnection_private_internalOpen(c, file("own.db", 5), s("create"), false, 1024, nullptr);
      SQLStatementObject* st = newStatement(c, 6);
      execute(st, "CREATE TABLE t (a)");
      // Row changes are reported while an update registration stands.
      nat::SQLConnection_private_registerUpdateNotification(c);
      execute(st, "INSERT INTO t VALUES (1)");
      nat::SQLConnection_private_unregisterUpdateNotification(c);
      execute(st, "UPDATE t SET a = 2");
      // A hostile name is one name: attached, analyzed and detached as itself, and no statement of it runs.
      const char* hostile = "x']; DROP TABLE t; --\"";
      nat::SQLConnection_private_internalAttach(c, s(hostile), file("other.db", 7), nullptr, nullptr);
      nat::SQLConnection_private_internalAnalyze(c, s("t"), nullptr);
      nat::SQLConnection_private_internalDeanalyze(c, nullptr);
      nat::SQLConnection_private_internalDetach(c, s(hostile), nullptr);
      nat::SQLConnection_private_internalClean(c, nullptr);
      execute(st, "SELECT a FROM t");
      // The results queue up in order: the create's, the insert's and the update's come first.
      for (int i = 0; i < 3; ++i) nat::SQLStatement_getResult(st);
      EXPECT_EQ(rowsOf(st, {"a"}), "a=2,;");
      nat::SQLConnection_private_internalSetCacheSize(c, 321);
      EXPECT_EQ(nat::SQLConnection_get_cacheSize(c), 321u);
      nat::SQLConnection_private_internalSetColumnNameStyle(c, s("long"));
      EXPECT_EQ(text(nat::SQLConnection_private_internalGetColumnNameStyle(c)->toAtom()), "long");
      EXPECT_EQ(errorOf([&] { nat::SQLConnection_private_internalSetColumnNameStyle(c, nullptr); }), 2007);
      // A cancel without a transaction reports nothing; with one it rolls back.
      nat::SQLConnection_private_internalCancel(c, nullptr);
      nat::SQLConnection_private_internalBegin(c, s("BEGIN"), nullptr);
      nat::SQLConnection_private_internalCancel(c, nullptr);
      EXPECT_FALSE(nat::SQLConnection_get_inTransaction(c));
      EXPECT_EQ(typesHeard(),
                (std::vector<std::string>{"conn:insert", "conn:attach", "conn:analyze", "conn:deanalyze",
                                          "conn:detach", "conn:compact", "conn:rollback"}));
    });
  });
}

TEST_F(SqlNativesTest, SchemaLoadsBecomeSchemaObjects) {
  SQLConnectionObject* c = nullptr;
  run([&] {
    explain([&] {
      c = newConnection(3);
      listen(c, "conn", {"schema", "error"}, 4);
      nat::SQLConnection_private_internalOpen(c, korvex::kNullObjectAtom, s("create"), false, 1024, nullptr);
      // A database without user tables names itself in the error.
      EXPECT_EQ(errorOf([&] {
                  nat::SQLConnection_private_internalLoadSchema(c, nullptr, nullptr, s("main"), true,
                                                                nullptr);
                }),
                3115);
      EXPECT_EQ(text(get(thrown, "detailID")), "1010");
      EXPECT_EQ(text(get(get(thrown, "detailArguments"), "0")), "main");
      SQLStatementObject* st = newStatement(c, 6);
      execute(st,
              "CREATE TABLE \"odd ]name;\" (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL COLLATE "
              "NOCASE)");
      execute(st, "CREATE INDEX i ON \"odd ]name;\" (body)");
      execute(st, "CREATE VIEW v AS SELECT body FROM \"odd ]name;\"");
      execute(st, "CREATE TRIGGER g AFTER INSERT ON \"odd ]name;\" BEGIN SELECT 1; END");
      nat::SQLConnection_private_internalLoadSchema(c, nullptr, nullptr, s("main"), true, nullptr);
      korvex::ScriptObject* result = nat::SQLConnection_getSchemaResult(c);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(nat::SQLConnection_getSchemaResult(c), nullptr);
      Atom tables = get(result->toAtom(), "tables");
      EXPECT_EQ(text(get(tables, "length")), "1") << "the engine's sqlite_sequence is hidden";
      Atom table = get(tables, "0");
      EXPECT_EQ(text(get(table, "name")), "odd ]name;");
      EXPECT_EQ(text(get(table, "database")), "main");
      Atom columns = get(table, "columns");
      EXPECT_EQ(text(get(columns, "length")), "2");
      Atom id = get(columns, "0"), body = get(columns, "1");
      EXPECT_EQ(text(get(id, "primaryKey")) + text(get(id, "autoIncrement")) + text(get(id, "dataType")),
                "truetrueINTEGER");
      EXPECT_EQ(text(get(body, "allowNull")) + " " + text(get(body, "defaultCollationType")), "false noCase");
      EXPECT_EQ(text(get(get(get(result->toAtom(), "indices"), "0"), "table")), "odd ]name;");
      EXPECT_EQ(text(get(get(get(result->toAtom(), "views"), "0"), "name")), "v");
      EXPECT_EQ(text(get(get(get(result->toAtom(), "triggers"), "0"), "name")), "g");
      EXPECT_EQ(typesHeard(), (std::vector<std::string>{"conn:schema"}));
    });
  });
}

TEST_F(SqlNativesTest, ASealedItemClassGetsTheColumnsItHas) {
  run([&] {
    explain([&] {
      SQLConnectionObject* c = newConnection(3);
      nat::SQLConnection_private_internalOpen(c, korvex::kNullObjectAtom, s("create"), false, 1024, nullptr);
      SQLStatementObject* st = newStatement(c, 6);
      auto* point = static_cast<korvex::ClassClosure*>(platformClass(scripts_platform_ids::kClass_Point));
      nat::SQLStatement_set_itemClass(st, point);
      const size_t traced = core->lines.size();
      execute(st, "SELECT 3 AS x, 9 AS missing, 4 AS y");
      korvex::ScriptObject* result = nat::SQLStatement_getResult(st);
      ASSERT_NE(result, nullptr);
      Atom row = static_cast<korvex::ArrayObject*>(object(get(result->toAtom(), "data")))->getUintProperty(0);
      EXPECT_TRUE(point->isType(row));
      EXPECT_EQ(text(get(row, "x")) + "," + text(get(row, "y")), "3,4");
      EXPECT_GT(core->lines.size(), traced) << "the refused property is reported";
      nat::SQLStatement_set_itemClass(st, nullptr);
      EXPECT_EQ(nat::SQLStatement_get_itemClass(st), toplevel->objectClass());
    });
  });
}

TEST_F(SqlNativesTest, OpenChecksItsArgumentsBeforeAnyWork) {
  run([&] {
    SQLConnectionObject* c = newConnection(3);
    EXPECT_EQ(errorOf([&] {
                nat::SQLConnection_private_internalOpen(c, file("a.db", 5), s("CREATE"), false, 1024,
                                                        nullptr);
              }),
              3114);
    EXPECT_EQ(errorOf([&] {
                nat::SQLConnection_private_internalOpen(c, file("a.db", 5), s("read"), false, 2048, nullptr);
              }),
              3139);
    EXPECT_EQ(errorOf([&] {
                nat::SQLConnection_private_internalOpen(c, str("a.db"), s("create"), false, 1024, nullptr);
              }),
              3113);
    EXPECT_FALSE(fs::exists(parts.home / "Local Store" / "a.db"));
    // Null opens an in-memory database.
    nat::SQLConnection_private_internalOpen(c, korvex::kNullObjectAtom, s("create"), false, 1024, nullptr);
    EXPECT_TRUE(nat::SQLConnection_get_connected(c));
    // A plain file opened with a key is refused untouched.
    SQLConnectionObject* plain = newConnection(8);
    nat::SQLConnection_private_internalOpen(plain, file("plain.db", 9), s("create"), false, 1024, nullptr);
    nat::SQLConnection_private_internalClose(plain, nullptr);
    EXPECT_EQ(errorOf([&] {
                nat::SQLConnection_private_internalOpen(plain, file("plain.db", 9), s("update"), false, 1024,
                                                        key(0, 10));
              }),
              3125);
    EXPECT_EQ(text(get(thrown, "detailID")), "1011");
    EXPECT_FALSE(nat::SQLConnection_get_connected(plain));
  });
}

TEST_F(SqlNativesTest, AnAsynchronousConnectionReportsOnTheDrainInSubmissionOrder) {
  SQLConnectionObject* c = nullptr;
  SQLStatementObject* st = nullptr;
  run([&] {
    explain([&] {
      c = newConnection(3);
      listen(c, "conn", {"open", "begin", "commit", "close", "error"}, 4);
      nat::SQLConnection_private_internalOpenAsync(c, file("async.db", 5), s("create"), nullptr, false, 1024,
                                                   nullptr);
      EXPECT_FALSE(nat::SQLConnection_get_connected(c)) << "connected once \"open\" arrives";
    });
  });
  ASSERT_TRUE(tarro::testing::deliverMessagesUntil(player, [&] { return log.size() == 1; }));
  run([&] {
    explain([&] {
      EXPECT_TRUE(nat::SQLConnection_get_connected(c));
      st = newStatement(c, 6);
      listen(st, "stmt", {"result", "error"}, 7);
      execute(st, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
      nat::SQLConnection_private_internalBegin(c, s("BEGIN"), nullptr);
      execute(st, "INSERT INTO t (name) VALUES (:n)", params({{":n", str("one")}}));
      nat::SQLConnection_private_internalCommit(c, nullptr);
      execute(st, "SELECT * FROM t");
      execute(st, "SELECT * FROM nowhere");
      nat::SQLConnection_private_internalClose(c, nullptr);
    });
  });
  ASSERT_TRUE(tarro::testing::deliverMessagesUntil(player, [&] { return log.size() == 8; }));
  EXPECT_EQ(typesHeard(),
            (std::vector<std::string>{"conn:open", "stmt:result", "conn:begin", "stmt:result", "conn:commit",
                                      "stmt:result", "stmt:error", "conn:close"}));
  run([&] {
    EXPECT_FALSE(nat::SQLConnection_get_connected(c));
    nat::SQLStatement_getResult(st);
    nat::SQLStatement_getResult(st);
    EXPECT_EQ(rowsOf(st, {"id", "name"}), "id=1,name=one,;");
    EXPECT_EQ(nat::SQLStatement_getResult(st), nullptr);
  });
}

TEST_F(SqlNativesTest, AnEncryptedDatabaseOpensAgainWithItsKeyAndRefusesAnother) {
  SQLConnectionObject* c = nullptr;
  run([&] {
    c = newConnection(3);
    listen(c, "conn", {"open", "close"}, 4);
    nat::SQLConnection_private_internalOpenAsync(c, file("secret.db", 5), s("create"), nullptr, false, 1024,
                                                 key(0x11, 12));
  });
  ASSERT_TRUE(tarro::testing::deliverMessagesUntil(player, [&] { return log.size() == 1; }));
  run([&] {
    SQLStatementObject* st = newStatement(c, 6);
    execute(st, "CREATE TABLE t (body TEXT)");
    execute(st, "INSERT INTO t VALUES (:b)", params({{":b", str("kept under the key")}}));
    nat::SQLConnection_private_internalClose(c, nullptr);
  });
  ASSERT_TRUE(tarro::testing::deliverMessagesUntil(player, [&] { return log.size() == 2; }));
  EXPECT_EQ(typesHeard(), (std::vector<std::string>{"conn:open", "conn:close"}));
  std::string bytes;
  {
    std::ifstream in(parts.home / "Local Store" / "secret.db", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(bytes.find("kept under the key"), std::string::npos);
  run([&] {
    SQLConnectionObject* again = newConnection(13);
    nat::SQLConnection_private_internalOpen(again, file("secret.db", 5), s("update"), false, 1024,
                                            key(0x11, 14));
    SQLStatementObject* st = newStatement(again, 15);
    execute(st, "SELECT body FROM t");
    EXPECT_EQ(rowsOf(st, {"body"}), "body=kept under the key,;");
    nat::SQLConnection_private_internalClose(again, nullptr);
    SQLConnectionObject* wrong = newConnection(16);
    EXPECT_EQ(errorOf([&] {
                nat::SQLConnection_private_internalOpen(wrong, file("secret.db", 5), s("update"), false, 1024,
                                                        key(0x22, 17));
              }),
              3138);
    EXPECT_FALSE(nat::SQLConnection_get_connected(wrong));
  });
}

TEST_F(SqlNativesTest, AsynchronousErrorsGoToTheResponderOrElseTheTraceLine) {
  Atom heard = korvex::kNullObjectAtom;
  SQLConnectionObject* c = nullptr;
  SQLStatementObject* st = nullptr;
  run([&] {
    c = newConnection(3);
    nat::SQLConnection_private_internalOpenAsync(c, korvex::kNullObjectAtom, s("create"), nullptr, false,
                                                 1024, nullptr);
  });
  ASSERT_TRUE(
      tarro::testing::deliverMessagesUntil(player, [&] { return nat::SQLConnection_get_connected(c); }));
  const size_t tracedBefore = core->lines.size();
  run([&] {
    explain([&] {
      st = newStatement(c, 6);
      // A responder's status function hears the error; nothing is dispatched or thrown.
      // The status function is an array's bound push: the errors it hears stay in that array.
      heard = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array));
      keep[9] = object(heard);
      // The instance as its class makes it (the constructor is the compiled half's), given its status
      // function.
      auto* responder = static_cast<coreplayer::ResponderObject*>(
          coreplayer::createResponderObjectInstance(platformClass(scripts_platform_ids::kClass_Responder)));
      keep[8] = responder;
      responder->status = object(get(heard, "push", packageNs("http://tarro.org/AS3/2006/builtin")));
      listen(st, "stmt", {"error"}, 7);
      nat::SQLStatement_private_internalExecute(st, s("SELECT * FROM nowhere"), korvex::kNullObjectAtom, true,
                                                -1, responder);
    });
  });
  auto heardCount = [&] { return static_cast<korvex::ArrayObject*>(object(heard))->getLength(); };
  ASSERT_TRUE(tarro::testing::deliverMessagesUntil(player, [&] { return heardCount() == 1; }))
      << (core->lines.empty() ? std::string() : core->lines.back());
  run([&] {
    Atom error = static_cast<korvex::ArrayObject*>(object(heard))->getUintProperty(0);
    EXPECT_EQ(text(get(error, "errorID")), "3115");
    EXPECT_EQ(text(get(error, "detailID")), "2013");
  });
  EXPECT_TRUE(log.empty()) << "no event besides the responder's call";
  // Without a listener or a responder: the line of error 2044.
  run([&] {
    SQLStatementObject* quiet = newStatement(c, 10);
    execute(quiet, "SELECT * FROM nowhere");
  });
  ASSERT_TRUE(
      tarro::testing::deliverMessagesUntil(player, [&] { return core->lines.size() > tracedBefore; }));
  const std::string& line = core->lines.back();
  EXPECT_EQ(line.find("Error #2044"), 0u) << line;
  // Without a debugger the message is its number alone ("Unhandled SQLErrorEvent:." with one).
  EXPECT_NE(
      line.find(" errorID=3115, operation=execute , message=Error #3115 , details=no such table: 'nowhere'"),
      std::string::npos)
      << line;
  EXPECT_TRUE(log.empty());
}

// The script classes' compiled halves over these natives and the engine: what begin, setSavepoint,
// releaseSavepoint and rollbackToSavepoint send runs, a rollback to a savepoint undoes exactly the rows after
// it, and a savepoint name holding a double quote names exactly that savepoint and runs nothing else.
TEST_F(SqlNativesTest, TheScriptClassesTransactionAndSavepointTextsRunOnTheEngine) {
  run([&] {
    tarro::support::MovieCodeContexts contexts(player->gc);
    korvex::MethodFrame code(
        core, static_cast<korvex::CodeContext*>(contexts.codeContext(core, movie, "app:/main.swf")));
    explain([&] {
      Atom c = construct(platformClass(scripts_platform_ids::kClass_SQLConnection));
      keep[3] = object(c);
      call(c, "open", {file("classes.db", 5)});
      Atom st = construct(platformClass(scripts_platform_ids::kClass_SQLStatement));
      keep[6] = object(st);
      set(st, "sqlConnection", c);
      auto run = [&](const char* sql) {
        set(st, "text", str(sql));
        call(st, "execute");
        return call(st, "getResult");
      };
      auto rows = [&](const char* sql) {
        Atom data = get(run(sql), "data");
        std::string out;
        for (uint32_t i = 0; korvex::isObject(data) && i < uint32_t(number(get(data, "length"))); ++i)
          out += text(get(get(data, std::to_string(i).c_str()), "v")) + ";";
        return out;
      };
      run("CREATE TABLE t (v TEXT)");
      call(c, "begin", {str("immediate")});
      EXPECT_EQ(get(c, "inTransaction"), korvex::kTrueAtom);
      run("INSERT INTO t VALUES ('kept')");
      call(c, "setSavepoint");  // the generated "$tarro_sp$0"
      run("INSERT INTO t VALUES ('released')");
      const char* hostile = "a\"; DROP TABLE t; --";
      call(c, "setSavepoint", {str(hostile)});
      run("INSERT INTO t VALUES ('undone')");
      call(c, "rollbackToSavepoint", {str(hostile)});
      EXPECT_EQ(rows("SELECT v FROM t ORDER BY rowid"), "kept;released;") << "the rows after the savepoint";
      call(c, "releaseSavepoint", {str(hostile)});
      // No savepoint of the hostile name is left: the name was exactly one savepoint's.
      EXPECT_EQ(errorOf([&] { call(c, "releaseSavepoint", {str(hostile)}); }), 3115);
      EXPECT_NE(text(get(thrown, "details")).find("no such savepoint"), std::string::npos) << text(thrown);
      call(c, "releaseSavepoint");  // pops "$tarro_sp$0"
      call(c, "commit");
      EXPECT_EQ(get(c, "inTransaction"), korvex::kFalseAtom);
      EXPECT_EQ(rows("SELECT v FROM t ORDER BY rowid"), "kept;released;") << "the table is still there";
      // A transaction begun and rolled back through the class.
      call(c, "begin");
      run("DELETE FROM t");
      call(c, "rollback");
      EXPECT_EQ(rows("SELECT v FROM t ORDER BY rowid"), "kept;released;");
      call(c, "close");
      EXPECT_EQ(get(c, "connected"), korvex::kFalseAtom);
    });
  });
}

}  // namespace
}  // namespace natives_testing
