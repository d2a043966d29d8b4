// The toString members of vexil.net::NetGroupInfo and NetStreamMulticastInfo: every value after its name
// and an equals sign, in the constructor's order, separated by single spaces. Their constructors and
// getters are shared bodies over the value slots.
#include <iterator>

#include "scripts/platform/net/info_text.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

namespace {

constexpr net::Shown kGroupShown[] = {
    {"postingSendDataBytesPerSecond=", ids::kSlot_NetGroupInfo_private_m_postingSendDataBytesPerSecond},
    {" postingSendControlBytesPerSecond=",
     ids::kSlot_NetGroupInfo_private_m_postingSendControlBytesPerSecond},
    {" postingReceiveDataBytesPerSecond=",
     ids::kSlot_NetGroupInfo_private_m_postingReceiveDataBytesPerSecond},
    {" postingReceiveControlBytesPerSecond=",
     ids::kSlot_NetGroupInfo_private_m_postingReceiveControlBytesPerSecond},
    {" routingSendBytesPerSecond=", ids::kSlot_NetGroupInfo_private_m_routingSendBytesPerSecond},
    {" routingReceiveBytesPerSecond=", ids::kSlot_NetGroupInfo_private_m_routingReceiveBytesPerSecond},
    {" objectReplicationSendBytesPerSecond=",
     ids::kSlot_NetGroupInfo_private_m_objectReplicationSendBytesPerSecond},
    {" objectReplicationReceiveBytesPerSecond=",
     ids::kSlot_NetGroupInfo_private_m_objectReplicationReceiveBytesPerSecond},
};

#define TARRO_MULTICAST(label, name) \
  { label, ids::kSlot_NetStreamMulticastInfo_private_m_##name }
constexpr net::Shown kMulticastShown[] = {
    TARRO_MULTICAST("sendDataBytesPerSecond=", sendDataBytesPerSecond),
    TARRO_MULTICAST(" sendControlBytesPerSecond=", sendControlBytesPerSecond),
    TARRO_MULTICAST(" receiveDataBytesPerSecond=", receiveDataBytesPerSecond),
    TARRO_MULTICAST(" receiveControlBytesPerSecond=", receiveControlBytesPerSecond),
    TARRO_MULTICAST(" bytesPushedToPeers=", bytesPushedToPeers),
    TARRO_MULTICAST(" fragmentsPushedToPeers=", fragmentsPushedToPeers),
    TARRO_MULTICAST(" bytesRequestedByPeers=", bytesRequestedByPeers),
    TARRO_MULTICAST(" fragmentsRequestedByPeers=", fragmentsRequestedByPeers),
    TARRO_MULTICAST(" bytesPushedFromPeers=", bytesPushedFromPeers),
    TARRO_MULTICAST(" fragmentsPushedFromPeers=", fragmentsPushedFromPeers),
    TARRO_MULTICAST(" bytesRequestedFromPeers=", bytesRequestedFromPeers),
    TARRO_MULTICAST(" fragmentsRequestedFromPeers=", fragmentsRequestedFromPeers),
    TARRO_MULTICAST(" sendControlBytesPerSecondToServer=", sendControlBytesPerSecondToServer),
    TARRO_MULTICAST(" receiveDataBytesPerSecondFromServer=", receiveDataBytesPerSecondFromServer),
    TARRO_MULTICAST(" bytesReceivedFromServer=", bytesReceivedFromServer),
    TARRO_MULTICAST(" fragmentsReceivedFromServer=", fragmentsReceivedFromServer),
    TARRO_MULTICAST(" receiveDataBytesPerSecondFromIPMulticast=", receiveDataBytesPerSecondFromIPMulticast),
    TARRO_MULTICAST(" bytesReceivedFromIPMulticast=", bytesReceivedFromIPMulticast),
    TARRO_MULTICAST(" fragmentsReceivedFromIPMulticast=", fragmentsReceivedFromIPMulticast),
};
#undef TARRO_MULTICAST

}  // namespace

korvex::String* NetGroupInfo_toString(korvex::ScriptObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return net::labelledValues(&frame, self, kGroupShown, std::size(kGroupShown));
}

korvex::String* NetStreamMulticastInfo_toString(korvex::ScriptObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return net::labelledValues(&frame, self, kMulticastShown, std::size(kMulticastShown));
}

}  // namespace scripts_platform::compiled
