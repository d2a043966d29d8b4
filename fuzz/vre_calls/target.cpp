// Fuzzes the VRE functions: inside one extension call of a context, a byte-driven sequence of calls with
// arbitrary handles (made by earlier calls, stale from an earlier input, of a second context, or made up),
// lengths, indices and names. Every call must end in a result code of the interface, and the call scope
// must close with the core's frame chains as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/byte_input.h"
#include "platform/services/extensions/extension_context.h"
#include "platform/services/extensions/extensions_glue.h"
#include "platform/services/extensions/vre.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/bytearray_object.h"

namespace {

using coreplayer::ExtensionContextObject;

struct World {
  World() {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      // A script value that recurses without end (an array holding itself, converted to text) goes down to
      // the stack limit, and the collector scans the whole depth at every reap: a stack of 256 KiB keeps such
      // an input short.
      volatile char here = 0;
      core->setStackBase(reinterpret_cast<uintptr_t>(&here) - (1u << 18));
      keep = static_cast<void**>(player->gc->allocRootMemory(4 * sizeof(void*)));
      korvex::ClassClosure* cls =
          core->toplevel()->platformClass(scripts_platform_ids::kClass_ExtensionContext);
      for (int i = 0; i < 2; i++) {
        contexts[i] =
            static_cast<ExtensionContextObject*>(korvex::createNativeInstance<ExtensionContextObject>(cls));
        keep[i] = contexts[i];
      }
    });
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  ExtensionContextObject* contexts[2] = {};
  std::vector<VREObject> stale;  // handles of earlier inputs: invalid now unless plain
};

World& world() {
  static World* w = new World();
  return *w;
}

class Input : public tarro::fuzzing::ByteInput {
 public:
  using ByteInput::ByteInput;
  // A NUL-terminated text of up to 32 bytes (may hold any byte).
  std::string text() {
    std::string s;
    for (uint8_t n = byte() % 33; n && !empty(); n--) s += char(byte());
    return s;
  }
};

const char* const kClassNames[] = {
    "Object",         "Array", "Vector.<int>",   "vexil.utils::ByteArray", "vexil.events::Event",
    "no.such::Class", "Error", "Vector.<String>"};
const char* const kPropertyNames[] = {"length", "x", "type", "name", "errorID", "prototype", "constructor"};

void check(VREResult r) {
  if (r < 0 || r > 9) std::abort();
}

void run(Input& in, std::vector<VREObject>& handles, VREContext self, VREContext other) {
  auto handle = [&]() -> VREObject {
    const uint8_t k = in.byte();
    switch (k % 4) {
      case 0:
        return handles.empty() ? 0 : handles[in.byte() % handles.size()];
      case 1:
        return world().stale.empty() ? 0 : world().stale[in.byte() % world().stale.size()];
      case 2:
        return in.u64();  // made up
      default:
        return k >> 2;  // small words: nulls, undefined, booleans, small integers
    }
  };
  auto keepHandle = [&](VREResult r, VREObject h) {
    check(r);
    if (r == VRE_OK && handles.size() < 256) handles.push_back(h);
  };
  for (int steps = 0; steps < 64 && !in.empty(); steps++) {
    VREObject out = 0, thrown = 0;
    const uint8_t op = in.byte() % 24;
    switch (op) {
      case 0: {
        int32_t v;
        check(VREGetObjectAsInt32(handle(), &v));
        break;
      }
      case 1: {
        uint32_t v;
        check(VREGetObjectAsUint32(handle(), &v));
        break;
      }
      case 2: {
        double v;
        check(VREGetObjectAsDouble(handle(), &v));
        break;
      }
      case 3: {
        uint32_t v;
        check(VREGetObjectAsBool(handle(), &v));
        break;
      }
      case 4: {
        double d;
        const uint64_t bits = in.u64();
        std::memcpy(&d, &bits, sizeof d);
        keepHandle(VRENewObjectFromDouble(d, &out), out);
        break;
      }
      case 5:
        keepHandle(VRENewObjectFromInt32(int32_t(in.u32()), &out), out);
        break;
      case 6: {
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        const VREResult r = VREGetObjectAsUTF8(handle(), &length, &bytes);
        check(r);
        if (r == VRE_OK && (bytes[length] != 0 || std::strlen(reinterpret_cast<const char*>(bytes)) > length))
          std::abort();
        break;
      }
      case 7: {
        const std::string s = in.text();
        // A length past the text: the reader must stop at its NUL.
        keepHandle(VRENewObjectFromUTF8(in.byte(), reinterpret_cast<const uint8_t*>(s.c_str()), &out), out);
        break;
      }
      case 8: {
        VREObject argv[3] = {handle(), handle(), handle()};
        const char* name = kClassNames[in.byte() % std::size(kClassNames)];
        keepHandle(VRENewObject(reinterpret_cast<const uint8_t*>(name), in.byte() % 4, argv, &out, &thrown),
                   out);
        break;
      }
      case 9:
      case 10: {
        const std::string name =
            in.byte() & 1 ? in.text() : kPropertyNames[in.byte() % std::size(kPropertyNames)];
        const auto* n = reinterpret_cast<const uint8_t*>(name.c_str());
        if (op == 9)
          keepHandle(VREGetObjectProperty(handle(), n, &out, &thrown), out);
        else
          check(VRESetObjectProperty(handle(), n, handle(), &thrown));
        break;
      }
      case 11: {
        uint32_t length;
        check(VREGetArrayLength(handle(), &length));
        break;
      }
      case 12:
        check(VRESetArrayLength(handle(), in.byte()));
        break;
      case 13:
        keepHandle(VREGetArrayElementAt(handle(), in.u32() % 300, &out), out);
        break;
      case 14:
        check(VRESetArrayElementAt(handle(), in.u32() % 300, handle()));
        break;
      case 15: {
        VREByteArray bytes{};
        const VREResult r = VREAcquireByteArray(handle(), &bytes);
        check(r);
        if (r == VRE_OK && bytes.length) bytes.bytes[in.byte() % bytes.length] = in.byte();
        break;
      }
      case 16:
        check(VREReleaseByteArray(handle()));
        break;
      case 17: {
        VREBitmapData bitmap{};
        check(VREAcquireBitmapData(handle(), &bitmap));
        break;
      }
      case 18:
        check(VREInvalidateBitmapDataRect(handle(), in.u32(), in.u32(), in.u32(), in.u32()));
        break;
      case 19:
        check(VREReleaseBitmapData(handle()));
        break;
      case 20: {
        void* data = nullptr;
        VREContext which = in.byte() & 1   ? self
                           : in.byte() & 1 ? other
                                           : reinterpret_cast<VREContext>(in.u64());
        check(VREGetContextNativeData(which, &data));
        break;
      }
      case 21:
        check(VRESetContextNativeData(in.byte() & 1 ? self : other, nullptr));
        break;
      case 22: {
        // A nested call on the other context: its handles are foreign to this one's afterwards.
        ExtensionContextObject* b = world().contexts[1];
        b->enterCall();
        VREObject h = 0;
        keepHandle(VRENewObjectFromUTF8(3, reinterpret_cast<const uint8_t*>("abc"), &h), h);
        b->leaveCall(false);
        break;
      }
      default:
        check(VRENewObjectFromBool(in.byte(), &out));
        break;
    }
  }
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  std::vector<VREObject> handles;
  w.player->enter([&] {
    ExtensionContextObject* a = w.contexts[0];
    korvex::MethodFrame* const frames = w.core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = w.core->exceptionFrame;
    Input in(data, size);
    a->enterCall();
    run(in, handles, a->nativeContext, w.contexts[1]->nativeContext);
    // What the sequence left held is let go as a finaliser's call would.
    while (a->acquiredByteArrays.length() != 0) {
      a->acquiredByteArrays.get(a->acquiredByteArrays.length() - 1)->array().unpin();
      a->acquiredByteArrays.removeLast();
    }
    a->leaveCall(false);
    if (w.core->currentMethodFrame != frames || w.core->exceptionFrame != tries || a->callDepth != 0)
      std::abort();
  });
  w.stale.assign(handles.begin(), handles.begin() + std::min<size_t>(handles.size(), 32));
  return 0;
}
