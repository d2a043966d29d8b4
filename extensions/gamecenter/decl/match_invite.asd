// An invitation to a match.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_controller;
    uses name com.quarnel.nex.gameCenter.GameCenterController;
    uses name isSupported;

    public class GameCenterMatchInvite {
        private var m_timestamp:String;
        private var m_inviter:GameCenterPlayer;

        public function GameCenterMatchInvite(timestamp:String, inviter:GameCenterPlayer);
        public function get inviter():GameCenterPlayer;
        public function get timestamp():String;
    }
}
