// The compiled members of vexil.net::NetStreamInfo: the constructor keeps its 25 values, the getters hand
// them back, and toString lists them with their names.
#include <cmath>
#include <cstdint>
#include <iterator>

#include "scripts/platform/net/info_text.h"

#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;

namespace {

// The slots of the 20 numbers, in the constructor's order.
constexpr uint32_t kNumberSlots[20] = {ids::kSlot_NetStreamInfo_private_m_currentBytesPerSecond,
                                       ids::kSlot_NetStreamInfo_private_m_byteCount,
                                       ids::kSlot_NetStreamInfo_private_m_maxBytesPerSecond,
                                       ids::kSlot_NetStreamInfo_private_m_audioBytesPerSecond,
                                       ids::kSlot_NetStreamInfo_private_m_audioByteCount,
                                       ids::kSlot_NetStreamInfo_private_m_videoBytesPerSecond,
                                       ids::kSlot_NetStreamInfo_private_m_videoByteCount,
                                       ids::kSlot_NetStreamInfo_private_m_dataBytesPerSecond,
                                       ids::kSlot_NetStreamInfo_private_m_dataByteCount,
                                       ids::kSlot_NetStreamInfo_private_m_playbackBytesPerSecond,
                                       ids::kSlot_NetStreamInfo_private_m_droppedFrames,
                                       ids::kSlot_NetStreamInfo_private_m_audioBufferByteLength,
                                       ids::kSlot_NetStreamInfo_private_m_videoBufferByteLength,
                                       ids::kSlot_NetStreamInfo_private_m_dataBufferByteLength,
                                       ids::kSlot_NetStreamInfo_private_m_audioBufferLength,
                                       ids::kSlot_NetStreamInfo_private_m_videoBufferLength,
                                       ids::kSlot_NetStreamInfo_private_m_dataBufferLength,
                                       ids::kSlot_NetStreamInfo_private_m_srtt,
                                       ids::kSlot_NetStreamInfo_private_m_audioLossRate,
                                       ids::kSlot_NetStreamInfo_private_m_videoLossRate};

// toString's labels and the slots they show, in its order (the buffer lengths before the byte lengths).
using net::Shown;
constexpr Shown kShown[25] = {
    {"currentBytesPerSecond=", ids::kSlot_NetStreamInfo_private_m_currentBytesPerSecond},
    {" byteCount=", ids::kSlot_NetStreamInfo_private_m_byteCount},
    {" maxBytesPerSecond=", ids::kSlot_NetStreamInfo_private_m_maxBytesPerSecond},
    {" audioBytesPerSecond=", ids::kSlot_NetStreamInfo_private_m_audioBytesPerSecond},
    {" audioByteCount=", ids::kSlot_NetStreamInfo_private_m_audioByteCount},
    {" videoBytesPerSecond=", ids::kSlot_NetStreamInfo_private_m_videoBytesPerSecond},
    {" videoByteCount=", ids::kSlot_NetStreamInfo_private_m_videoByteCount},
    {" dataBytesPerSecond=", ids::kSlot_NetStreamInfo_private_m_dataBytesPerSecond},
    {" dataByteCount=", ids::kSlot_NetStreamInfo_private_m_dataByteCount},
    {" playbackBytesPerSecond=", ids::kSlot_NetStreamInfo_private_m_playbackBytesPerSecond},
    {" droppedFrames=", ids::kSlot_NetStreamInfo_private_m_droppedFrames},
    {" audioBufferLength=", ids::kSlot_NetStreamInfo_private_m_audioBufferLength},
    {" videoBufferLength=", ids::kSlot_NetStreamInfo_private_m_videoBufferLength},
    {" dataBufferLength=", ids::kSlot_NetStreamInfo_private_m_dataBufferLength},
    {" audioBufferByteLength=", ids::kSlot_NetStreamInfo_private_m_audioBufferByteLength},
    {" videoBufferByteLength=", ids::kSlot_NetStreamInfo_private_m_videoBufferByteLength},
    {" dataBufferByteLength=", ids::kSlot_NetStreamInfo_private_m_dataBufferByteLength},
    {" srtt=", ids::kSlot_NetStreamInfo_private_m_srtt},
    {" audioLossRate=", ids::kSlot_NetStreamInfo_private_m_audioLossRate},
    {" videoLossRate=", ids::kSlot_NetStreamInfo_private_m_videoLossRate},
    {" metaData=", ids::kSlot_NetStreamInfo_private_m_metaData},
    {" xmpData=", ids::kSlot_NetStreamInfo_private_m_xmpData},
    {" uri=", ids::kSlot_NetStreamInfo_private_m_uri},
    {" resourceName=", ids::kSlot_NetStreamInfo_private_m_resourceName},
    {" isLive=", ids::kSlot_NetStreamInfo_private_m_isLive}};

double numberSlot(korvex::ScriptObject* self, uint32_t slot) {
  return korvex::AvmCore::toNumber(self->getSlotAtom(slot));
}

korvex::String* stringSlot(korvex::ScriptObject* self, uint32_t slot) {
  const Atom a = self->getSlotAtom(slot);
  return korvex::isString(a) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(a)) : nullptr;
}

}  // namespace

void NetStreamInfo_construct(korvex::ScriptObject* self, double currentBytesPerSecond, double byteCount,
                             double maxBytesPerSecond, double audioBytesPerSecond, double audioByteCount,
                             double videoBytesPerSecond, double videoByteCount, double dataBytesPerSecond,
                             double dataByteCount, double playbackBytesPerSecond, double droppedFrames,
                             double audioBufferByteLength, double videoBufferByteLength,
                             double dataBufferByteLength, double audioBufferLength, double videoBufferLength,
                             double dataBufferLength, double srtt, double audioLossRate, double videoLossRate,
                             Atom metaData, Atom xmpData, korvex::String* uri, korvex::String* resourceName,
                             bool isLive, MethodEnv* env) {
  korvex::AvmCore* core = env->core();
  const double values[20] = {currentBytesPerSecond, byteCount,
                             maxBytesPerSecond,     audioBytesPerSecond,
                             audioByteCount,        videoBytesPerSecond,
                             videoByteCount,        dataBytesPerSecond,
                             dataByteCount,         playbackBytesPerSecond,
                             droppedFrames,         audioBufferByteLength,
                             videoBufferByteLength, dataBufferByteLength,
                             audioBufferLength,     videoBufferLength,
                             dataBufferLength,      srtt,
                             audioLossRate,         videoLossRate};
  for (int i = 0; i < 20; i++) self->coerceAndSetSlot(kNumberSlots[i], core->doubleToAtom(values[i]));
  self->coerceAndSetSlot(ids::kSlot_NetStreamInfo_private_m_metaData, metaData);
  self->coerceAndSetSlot(ids::kSlot_NetStreamInfo_private_m_xmpData, xmpData);
  self->coerceAndSetSlot(ids::kSlot_NetStreamInfo_private_m_uri,
                         uri ? uri->toAtom() : korvex::kNullObjectAtom);
  self->coerceAndSetSlot(ids::kSlot_NetStreamInfo_private_m_resourceName,
                         resourceName ? resourceName->toAtom() : korvex::kNullObjectAtom);
  self->coerceAndSetSlot(ids::kSlot_NetStreamInfo_private_m_isLive, korvex::booleanAtom(isLive));
}

double NetStreamInfo_get_currentBytesPerSecond(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_currentBytesPerSecond);
}

double NetStreamInfo_get_byteCount(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_byteCount);
}

double NetStreamInfo_get_maxBytesPerSecond(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_maxBytesPerSecond);
}

double NetStreamInfo_get_audioBytesPerSecond(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_audioBytesPerSecond);
}

double NetStreamInfo_get_audioByteCount(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_audioByteCount);
}

double NetStreamInfo_get_videoBytesPerSecond(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_videoBytesPerSecond);
}

double NetStreamInfo_get_videoByteCount(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_videoByteCount);
}

double NetStreamInfo_get_dataBytesPerSecond(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_dataBytesPerSecond);
}

double NetStreamInfo_get_dataByteCount(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_dataByteCount);
}

double NetStreamInfo_get_playbackBytesPerSecond(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_playbackBytesPerSecond);
}

double NetStreamInfo_get_droppedFrames(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_droppedFrames);
}

double NetStreamInfo_get_audioBufferByteLength(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_audioBufferByteLength);
}

double NetStreamInfo_get_videoBufferByteLength(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_videoBufferByteLength);
}

double NetStreamInfo_get_dataBufferByteLength(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_dataBufferByteLength);
}

double NetStreamInfo_get_audioBufferLength(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_audioBufferLength);
}

double NetStreamInfo_get_videoBufferLength(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_videoBufferLength);
}

double NetStreamInfo_get_dataBufferLength(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_dataBufferLength);
}

double NetStreamInfo_get_SRTT(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_srtt);
}

double NetStreamInfo_get_audioLossRate(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_audioLossRate);
}

double NetStreamInfo_get_videoLossRate(korvex::ScriptObject* self, MethodEnv*) {
  return numberSlot(self, ids::kSlot_NetStreamInfo_private_m_videoLossRate);
}

Atom NetStreamInfo_get_metaData(korvex::ScriptObject* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_NetStreamInfo_private_m_metaData);
}

Atom NetStreamInfo_get_xmpData(korvex::ScriptObject* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_NetStreamInfo_private_m_xmpData);
}

korvex::String* NetStreamInfo_get_uri(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_NetStreamInfo_private_m_uri);
}

korvex::String* NetStreamInfo_get_resourceName(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_NetStreamInfo_private_m_resourceName);
}

bool NetStreamInfo_get_isLive(korvex::ScriptObject* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_NetStreamInfo_private_m_isLive) == korvex::kTrueAtom;
}

korvex::String* NetStreamInfo_toString(korvex::ScriptObject* self, MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return net::labelledValues(&frame, self, kShown, std::size(kShown));
}

}  // namespace scripts_platform::compiled
