// The facade of the game-center service: one extension context, requests forwarded by name.
package com.quarnel.nex.gameCenter {
    // The base event's block comes first: a block's base class must be defined when the block is parsed, and
    // a record's dependents are loaded after the record itself, so the event blocks cannot bring it in time.
    uses dependent gamecenter_event;
    uses dependent gamecenter_authentication_event;
    uses dependent gamecenter_friend_event;
    uses dependent gamecenter_leaderboard_event;
    uses dependent gamecenter_achievement_event;
    uses dependent gamecenter_match_event;
    uses dependent gamecenter_error;
    uses name vexil.system.Capabilities;
    uses name os;
    uses name vexil.external.ExtensionContext;
    uses name createExtensionContext;
    uses name call;
    uses name addEventListener;
    uses name dispatchEvent;
    uses name code;
    uses name level;
    uses name description;
    uses name com.quarnel.nex.gameCenter.GameCenterAuthenticationEvent;
    uses name com.quarnel.nex.gameCenter.GameCenterFriendEvent;
    uses name com.quarnel.nex.gameCenter.GameCenterLeaderboardEvent;
    uses name com.quarnel.nex.gameCenter.GameCenterAchievementEvent;
    uses name com.quarnel.nex.gameCenter.GameCenterMatchEvent;
    uses name com.quarnel.nex.gameCenter.GameCenterError;
    uses name com.quarnel.nex.gameCenter.GameCenterPlayer;
    import vexil.events.EventDispatcher;
    import vexil.events.IEventDispatcher;
    import vexil.events.StatusEvent;
    import vexil.external.ExtensionContext;
    import vexil.utils.ByteArray;

    public class GameCenterController extends EventDispatcher {
        private var m_extensionContext:ExtensionContext;

        public function GameCenterController(target:IEventDispatcher = null);
        public static function get isSupported():Boolean;
        public function authenticate():void;
        public function get authenticated():Boolean;
        public function get localPlayer():GameCenterPlayer;
        public function showFriendRequestView():void;
        public function requestFriendList():void;
        public function showLeaderboardView(category:String = null):void;
        public function requestLeaderboardCategories():void;
        public function submitScore(score:int, category:String = null, context:int = 0):void;
        public function requestScores(numberOfScores:int = 0, category:String = null, playerScope:String = "global",
                                      timeScope:String = "allTime", players:Array = null):void;
        public function showAchievementsView():void;
        public function requestAchievements():void;
        public function submitAchievement(identifier:String, percentComplete:Number):void;
        public function resetAchievements():void;
        public function showMatchmakerView(players:Array = null, minPlayers:int = 2, maxPlayers:int = 4):void;
        public function startMatch(players:Array = null, minPlayers:int = 2, maxPlayers:int = 4):void;
        public function acceptMatch(invite:GameCenterMatchInvite, showView:Boolean):void;
        public function requestMatchPlayers():void;
        public function sendMatchData(data:ByteArray, players:Array = null):void;
        public function endMatch():void;
        public function startMatchVoiceChannel(channelName:String):void;
        public function stopMatchVoiceChannel(channelName:String):void;
        public function enableMicOnMatchVoiceChannel(channelName:String):void;
        public function disableMicOnMatchVoiceChannel(channelName:String):void;
        private function nativeEventHandler(event:StatusEvent):void;
    }
}
