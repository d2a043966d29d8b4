// A player of the service: values stored and answered only where the service is supported.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_controller;
    uses name com.quarnel.nex.gameCenter.GameCenterController;
    uses name isSupported;

    public class GameCenterPlayer {
        private var m_id:String;
        private var m_alias:String;
        private var m_isFriend:Boolean;

        public function GameCenterPlayer(id:String, alias:String, isFriend:Boolean);
        public function get id():String;
        public function get alias():String;
        public function get isFriend():Boolean;
    }
}
