// The telemetry wire against the VM's object encoder, written independently: a request as the encoder
// writes it (an object of a class with the sealed members method, params and id, registered under the alias
// ".request") is the peer's request with its members in the class's order, and a telemetry connection
// decodes it to the same request.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "avmtest_request_movie/avmtest_request_movie_natives.h"
#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_request.h"
#include "diag/telemetry/tlm_ring_reader.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/core/builtin_library.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "tests/player/test_player.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/script_access.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace tarro::testing {
namespace {

korvex::CompiledLibraryRecord* const kRequestRecords[] = {&avmtest_request_movie::record};

class TelemetryRequestFromTheVm : public ::testing::Test,
                                  public support::ScriptAccess<TelemetryRequestFromTheVm> {
 public:
  void SetUp() override {
    korvex::setCompiledLibraryList(kRequestRecords, 1);
    player = world.makePlayer();
    root = std::make_unique<QZgc::GCRoot>(world.gc.get(), keep, sizeof keep);
    player->enter([&] {
      coreplayer::ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      player->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(player, false, libraries);
      core = static_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
      toplevel = core->toplevel();
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      keep[0] = movie;
      movie->setRootMovie(movie, false);
      movie->actionScript3 = movie->securityContextAS3 = true;
      movie->swfVersion = 10;
      std::vector<uint8_t> stub = support::stubOf(avmtest_request_movie::record);
      core->loadAbcBlock(stub.data(), int32_t(stub.size()), movie, false);
      requestClass = toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "tlmtest.Request");
    });
  }
  void TearDown() override {
    root.reset();
    TestPlayerWorld::destroyPlayer(player);
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  std::unique_ptr<QZgc::GCRoot> root;
  void* keep[8] = {};
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  korvex::ClassClosure* requestClass = nullptr;
  korvex::Atom thrown = 0;
};

TEST_F(TelemetryRequestFromTheVm, TheEncodersRequestHasThePeersBytesAndDecodesToTheSameRequest) {
  ASSERT_NE(requestClass, nullptr);
  tlmtest::Bytes bytes;
  player->enter([&] {
    toplevel->classAliases()->registerClassAlias(toplevel, name(".request"), requestClass, nullptr);
    Atom request = construct(requestClass);
    keep[1] = object(request);
    Atom params = construct(toplevel->builtinClass(int32_t(scripts_core_ids::kClass_Array)));
    object(params)->setUintProperty(0, str(".rend"));
    set(request, "method", str(".metric.disable"));
    set(request, "params", params);
    set(request, "id", integer(7));
    Atom out = construct(toplevel->builtinClass(int32_t(scripts_core_ids::kClass_ByteArray)));
    keep[2] = object(out);
    korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(object(out))->array();
    korvex::amfWriteValue(toplevel, &array, request);
    bytes.assign(array.bytes(), array.bytes() + array.length());
  });
  // The peer's own request holds the same members in another order (the encoder writes the class's slot
  // order), so the two are as long and begin with the same inline traits of three sealed members.
  const tlmtest::Bytes peers = tlmtest::hex(tlmtest::kDisableRendRequest);
  EXPECT_EQ(bytes.size(), peers.size());
  EXPECT_EQ(tlmtest::hexOf(tlmtest::Bytes(bytes.begin(), bytes.begin() + 11)),
            tlmtest::hexOf(tlmtest::Bytes(peers.begin(), peers.begin() + 11)));

  tlmtest::Connection connection;
  diag::TlmRingReader ring(&connection.context, nullptr, 1024);
  ring.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
  diag::TlmObject* decoded = nullptr;
  ASSERT_TRUE(ring.parseNext(&decoded));
  auto* request = dynamic_cast<diag::TlmRequest*>(decoded);
  ASSERT_NE(request, nullptr);
  EXPECT_STREQ(request->method(), ".metric.disable");
  ASSERT_NE(request->params(), nullptr);
  ASSERT_EQ(request->params()->denseCount(), 1u);
  diag::TlmMemoryStream& dense = request->params()->dense();
  dense.setReadPosition(0);
  uint8_t marker = 0;
  EXPECT_TRUE(dense.peekMarker(&marker));
  EXPECT_EQ(marker, diag::kTlmString);
  EXPECT_TRUE(request->hasId());
  EXPECT_EQ(request->id(), 7);
  decoded->release();
}

}  // namespace
}  // namespace tarro::testing
