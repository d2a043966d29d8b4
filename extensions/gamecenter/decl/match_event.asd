// The facade's match events.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_event;
    import vexil.utils.ByteArray;

    public class GameCenterMatchEvent extends GameCenterEvent {
        public static const MATCH_CANCELLED:String = "matchCancelled";
        public static const MATCH_STARTED:String = "matchStarted";
        public static const MATCH_INVITE_RECEIVED:String = "matchInviteReceived";
        public static const MATCH_FAILED:String = "matchFailed";
        public static const MATCH_PLAYER_CONNECTED:String = "matchPlayerConnected";
        public static const MATCH_PLAYER_DISCONNECTED:String = "matchPlayerDisconnected";
        public static const MATCH_DATA_RECEIVED:String = "matchDataReceived";
        public static const MATCH_PLAYERS_LOADED:String = "matchPlayersLoaded";
        public static const MATCH_PLAYERS_FAILED:String = "matchPlayersFailed";
        public static const MATCH_VOICE_FAILED:String = "matchVoiceFailed";
        public static const SEND_MATCH_DATA_SUCCEEDED:String = "sendMatchDataSucceeded";
        public static const SEND_MATCH_DATA_FAILED:String = "sendMatchDataFailed";

        public var matchPlayers:Array;
        public var matchData:ByteArray;
        public var matchInvite:GameCenterMatchInvite;

        public function GameCenterMatchEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false)
            = base_ctor(type, bubbles, cancelable);
    }
}
