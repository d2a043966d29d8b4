// A leaderboard score.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_controller;
    uses name com.quarnel.nex.gameCenter.GameCenterController;
    uses name isSupported;

    public class GameCenterScore {
        private var m_value:int;
        private var m_formattedValue:String;
        private var m_context:int;
        private var m_rank:int;
        private var m_dateReported:Date;
        private var m_player:GameCenterPlayer;

        public function GameCenterScore(value:int, formattedValue:String, context:int, rank:int, dateReported:Date, player:GameCenterPlayer);
        public function get value():int;
        public function get formattedValue():String;
        public function get context():int;
        public function get rank():int;
        public function get dateReported():Date;
        public function get player():GameCenterPlayer;
    }
}
