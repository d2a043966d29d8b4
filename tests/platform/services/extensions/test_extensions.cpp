// The test program's extensions and its table of linked extension entry points (each program defines its
// own table).
#include "tests/platform/services/extensions/test_extensions.h"

#include <cstring>
#include <thread>

#include "platform/services/extensions/extension.h"

namespace extension_testing {

ProbeRecord gProbe;

void resetProbe() {
  gProbe.initializerCalls = 0;
  gProbe.contextInitializerCalls = 0;
  gProbe.contextTypes.clear();
  gProbe.finalized.clear();
  gProbe.lastArgc = 0;
  gProbe.lastArgvNull = false;
  gProbe.saved = 0;
  gProbe.postResults = -1;
  gProbe.code = "Probe.Code";
  gProbe.level = "status";
}

namespace {

const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

VREObject integer(int32_t value) {
  VREObject out = 0;
  VRENewObjectFromInt32(value, &out);
  return out;
}

VREObject echo(VREContext, void*, uint32_t argc, VREObject argv[]) {
  gProbe.lastArgc = argc;
  gProbe.lastArgvNull = argv == nullptr;
  return argc ? argv[0] : 0;
}

VREObject first(VREContext, void*, uint32_t, VREObject[]) {
  return integer(1);
}

VREObject second(VREContext, void*, uint32_t, VREObject[]) {
  return integer(2);
}

VREObject make(VREContext, void*, uint32_t, VREObject[]) {
  VREObject out = 0;
  VRENewObjectFromUTF8(4, u8("made"), &out);
  return out;
}

VREObject save(VREContext, void*, uint32_t, VREObject[]) {
  VRENewObjectFromUTF8(5, u8("saved"), &gProbe.saved);
  return 0;
}

VREObject stale(VREContext, void*, uint32_t argc, VREObject argv[]) {
  // With an argument, it also leaves that byte array acquired.
  VREByteArray bytes{};
  if (argc) VREAcquireByteArray(argv[0], &bytes);
  return gProbe.saved;
}

VREObject release(VREContext, void*, uint32_t, VREObject argv[]) {
  return integer(VREReleaseByteArray(argv[0]));
}

VREObject nativeData(VREContext ctx, void*, uint32_t, VREObject[]) {
  void* data = nullptr;
  if (VREGetContextNativeData(ctx, &data) != VRE_OK) return integer(-1);
  return integer(*static_cast<int32_t*>(data));
}

VREObject post(VREContext ctx, void*, uint32_t, VREObject[]) {
  std::thread poster([ctx] {
    gProbe.postResults = VREDispatchStatusEventAsync(ctx, u8(gProbe.code.c_str()), u8(gProbe.level.c_str()));
  });
  poster.join();
  return 0;
}

VREObject postMany(VREContext ctx, void*, uint32_t, VREObject[]) {
  std::vector<std::thread> posters;
  std::atomic<int> failures{0};
  for (int t = 0; t < gProbe.threads; t++) {
    posters.emplace_back([ctx, t, &failures] {
      for (int i = 0; i < gProbe.perThread; i++) {
        const std::string code = std::to_string(t) + ":" + std::to_string(i);
        if (VREDispatchStatusEventAsync(ctx, u8(code.c_str()), u8("status")) != VRE_OK) failures++;
      }
    });
  }
  for (std::thread& p : posters) p.join();
  gProbe.postResults = failures.load();
  return 0;
}

const VREFunctionEntry kProbeFunctions[] = {
    {u8("echo"), nullptr, echo},       {u8("dup"), nullptr, first},
    {u8("dup"), nullptr, second},      {u8("make"), nullptr, make},
    {u8("save"), nullptr, save},       {u8("stale"), nullptr, stale},
    {u8("release"), nullptr, release}, {u8("nativeData"), nullptr, nativeData},
    {u8("post"), nullptr, post},       {u8("postMany"), nullptr, postMany},
    {nullptr, nullptr, echo},
};

int32_t gNativeData[8];

void probeContextInitializer(void* extensionData, const uint8_t* contextType, VREContext ctx,
                             uint32_t* functionCount, const VREFunctionEntry** functions) {
  if (extensionData != &gProbe) return;
  const int n = gProbe.contextInitializerCalls++;
  gProbe.contextTypes.emplace_back(reinterpret_cast<const char*>(contextType));
  gNativeData[n % 8] = 100 + n;
  VRESetContextNativeData(ctx, &gNativeData[n % 8]);
  *functionCount = uint32_t(std::size(kProbeFunctions));
  *functions = kProbeFunctions;
}

void probeContextFinalizer(VREContext ctx) {
  gProbe.finalized.push_back(ctx);
}

void probeInitializer(void** extensionData, VREContextInitializer* contextInitializer,
                      VREContextFinalizer* contextFinalizer) {
  gProbe.initializerCalls++;
  *extensionData = &gProbe;
  *contextInitializer = probeContextInitializer;
  *contextFinalizer = probeContextFinalizer;
}

}  // namespace

}  // namespace extension_testing

namespace coreplayer {

const StaticExtensionSymbol StaticExtensionSymbolTable[] = {
    {"probeInit", reinterpret_cast<void (*)()>(&extension_testing::probeInitializer)},
    {"probe_hiddenInit", reinterpret_cast<void (*)()>(&extension_testing::probeInitializer)},
    {nullptr, nullptr},
};

}  // namespace coreplayer
