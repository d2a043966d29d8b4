// The native of the legacy NetStream class (legacy class 2101): every operation a script performs on a
// stream reaches its core through `NetStreamMethodDispatch`, called with a method number (construction,
// close, buffer settings, the named calls that the stream's controller takes, property reads).
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"

namespace coreplayer {

class CorePlayer;
class NetConnection;
class NetStreamCore;

enum NetStreamMethod : int32_t {
  kStreamClose = 0,
  kStreamAttachAudio = 1,
  kStreamAttachVideo = 2,
  kStreamSend = 3,
  kStreamSetBufferTime = 4,
  kStreamCheckPolicyFileGet = 5,
  kStreamCheckPolicyFileSet = 6,
  kStreamConstructLegacy = 200,
  kStreamSetStreamId = 201,
  kStreamCall = 202,
  kStreamConstruct = 203,
  kStreamGetTime = 300,
  kStreamGetCurrentFps = 301,
  kStreamGetBufferTime = 302,
  kStreamGetBufferLength = 303,
  kStreamGetLiveDelay = 304,
  kStreamGetBytesLoaded = 305,
  kStreamGetBytesTotal = 306,
  kStreamGetTotalFrames = 307,
  kStreamGetVideoCodecId = 311,
  kStreamGetAudioCodecId = 313,
  kStreamGetFarId = 340,
  kStreamGetNearNonce = 341,
  kStreamGetFarNonce = 342,
  kStreamGetMaxPauseBufferTime = 400,
  kStreamSetMaxPauseBufferTime = 401,
  kStreamGetBufferTimeMax = 410,
  kStreamSetBufferTimeMax = 411,
  kStreamGetBackBufferTime = 450,
  kStreamSetBackBufferTime = 451,
  kStreamGetBackBufferLength = 452,
  kStreamStep = 453,
  kStreamGetInBufferSeek = 454,
  kStreamSetInBufferSeek = 455,
};

void NetStreamMethodDispatch(NativeCallInfo& call);

// What a script-class construction (203) makes: the script class's natives install a maker of their core
// subclass; without one a plain core is made.
using NetStreamCoreMaker = NetStreamCore* (*)(CorePlayer* player, NetConnection* connection,
                                              void* securityContext);
void setScriptStreamCoreMaker(NetStreamCoreMaker maker);

}  // namespace coreplayer
