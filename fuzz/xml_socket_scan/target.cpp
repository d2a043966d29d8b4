// Fuzzes XMLSocket's framing with arbitrary chunk sequences: each chunk (a length byte, then up to 16 bytes)
// arrives as one "socketData" from an inner socket that hands out exactly that chunk. The "data" texts must
// be the input's payload split at its zero bytes (each piece decoded as UTF-16 after its byte-order mark,
// else as the byte array decodes it), whatever the chunking; the receive buffer keeps exactly the unfinished
// tail; nothing throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/script_outcome.h"
#include "fuzz_xml_socket_movie/fuzz_xml_socket_movie_natives.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

korvex::Multiname publicName(korvex::AvmCore* core, const char* name) {
  return korvex::Multiname(core->findPublicNamespace(), core->internStringLatin1(name));
}

struct World {
  World() {
    static korvex::CompiledLibraryRecord* const records[] = {&fuzz_xml_socket_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      keep = static_cast<void**>(player->gc->allocRootMemory(8 * sizeof(void*)));
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      keep[0] = movie;
      tarro::support::loadMovieBlock(core, movie, fuzz_xml_socket_movie::record);
      coreplayer::PlayerToplevel* toplevel = core->toplevel();
      feed = toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "fuzz.FeedSocket");
      collector = toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "fuzz.Collector");
      keep[1] = feed;
      keep[2] = collector;
    });
  }
  Atom construct(korvex::ClassClosure* c) {
    Atom argv[1] = {c->toAtom()};
    return c->construct(0, argv);
  }
  korvex::ByteArrayObject* bytes(const std::string& content) {
    auto* b = reinterpret_cast<korvex::ByteArrayObject*>(
        objectOf(construct(core->toplevel()->builtinClass(scripts_core_ids::kClass_ByteArray))));
    b->array().setLength(uint32_t(content.size()));
    for (size_t i = 0; i < content.size(); ++i)
      *b->array().writableBytesAt(uint32_t(i)) = uint8_t(content[i]);
    return b;
  }
  // A message of two bytes or more that begins FE FF or FF FE: its UTF-16 text (big or little endian) after
  // those two bytes, an odd last byte dropped; any other message: the text the byte array's readUTFBytes
  // makes of it and its zero byte.
  std::string decoded(const std::string& message) {
    const bool big = message.rfind("\xFE\xFF", 0) == 0, little = message.rfind("\xFF\xFE", 0) == 0;
    if (big || little) {
      std::u16string units;
      for (size_t i = 2; i + 1 < message.size(); i += 2) {
        const uint8_t a = uint8_t(message[i]), b = uint8_t(message[i + 1]);
        units.push_back(big ? char16_t(a << 8 | b) : char16_t(b << 8 | a));
      }
      return utf8(core->newStringUTF16(units.data(), int32_t(units.size()))->toAtom());
    }
    korvex::ByteArrayObject* b = bytes(message + std::string(1, '\0'));
    Atom argv[2] = {b->toAtom(), core->uintToAtom(uint32_t(message.size() + 1))};
    Atom text = core->toplevel()->callProperty(b->toAtom(), publicName(core, "readUTFBytes"), 1, argv);
    return utf8(text);
  }
  std::string utf8(Atom text) {
    korvex::StringUtf8Buffer b(core->atomToString(text));
    return std::string(b.c_str(), size_t(b.length()));
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  korvex::ClassClosure* feed = nullptr;
  korvex::ClassClosure* collector = nullptr;
};

World& world() {
  static World* w = new World();
  return *w;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& w = world();
  w.player->enter([&] {
    coreplayer::PlayerAvmCore* core = w.core;
    korvex::Toplevel* toplevel = core->toplevel();
    // As the movie's code: a socket is made for the code that asks for it.
    coreplayer::ScriptPlayer* movie = w.player->rootMovie();
    auto* context =
        coreplayer::PlayerCodeContext::create(w.player->gc, core->domainEnvOfMovie(movie), movie, movie);
    korvex::MethodFrame code(core, static_cast<korvex::CodeContext*>(context));
    korvex::ClassClosure* xmlClass = w.core->toplevel()->platformClass(ids::kClass_XMLSocket);
    Atom xml = 0;
    if (tarro::fuzzing::outcome(core, toplevel, [&] { xml = w.construct(xmlClass); }) != 0) std::abort();
    w.keep[3] = objectOf(xml);
    Atom inner = w.construct(w.feed);
    w.keep[4] = objectOf(inner);
    objectOf(xml)->coerceAndSetSlot(ids::kSlot_XMLSocket_private__internalSocket, inner);
    korvex::ArrayObject* messages = korvex::ArrayClass::of(toplevel)->newArray();
    w.keep[5] = messages;
    toplevel->setProperty(w.collector->toAtom(), publicName(core, "messages"), messages->toAtom(),
                          w.collector->vtable());
    Atom listenArgs[2] = {w.collector->toAtom(), xml};
    toplevel->callProperty(w.collector->toAtom(), publicName(core, "listen"), 1, listenArgs);

    std::string payload;
    for (size_t i = 0; i < size;) {
      size_t n = std::min<size_t>(size_t(data[i] % 16) + 1, size - i - 1);
      std::string chunk(reinterpret_cast<const char*>(data) + i + 1, n);
      i += n + 1;
      payload += chunk;
      korvex::ByteArrayObject* pending = w.bytes(chunk);
      toplevel->setProperty(w.feed->toAtom(), publicName(core, "pending"), pending->toAtom(),
                            w.feed->vtable());
      Atom argv[2] = {xml, korvex::kNullObjectAtom};
      if (tarro::fuzzing::outcome(core, toplevel, [&] {
            objectOf(xml)
                ->vtable()
                ->method(ids::kDisp_XMLSocket_private_scanAndSendEvent)
                ->coerceEnter(1, argv);
          }) != 0)
        std::abort();
    }
    std::vector<std::string> expected;
    size_t start = 0;
    for (size_t zero; (zero = payload.find('\0', start)) != std::string::npos; start = zero + 1)
      expected.push_back(w.decoded(payload.substr(start, zero - start)));
    if (messages->getLength() != expected.size()) std::abort();
    for (uint32_t i = 0; i < expected.size(); ++i)
      if (w.utf8(messages->getUintProperty(i)) != expected[i]) std::abort();
    Atom buffer = objectOf(xml)->getSlotAtom(ids::kSlot_XMLSocket_private__rcvBuffer);
    auto* rcv = reinterpret_cast<korvex::ByteArrayObject*>(objectOf(buffer));
    if (rcv->array().length() != payload.size() - start) std::abort();
    for (int k = 3; k <= 5; ++k) w.keep[k] = nullptr;
  });
  return 0;
}
