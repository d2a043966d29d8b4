// The names of the extension functions the facade calls.
package com.quarnel.nex.gameCenter {
    internal class NativeMethods {
        public static const IS_SUPPORTED:String = "isSupported";
        public static const GET_EVENT_DATA:String = "getEventData";
        public static const AUTHENTICATE:String = "authenticate";
        public static const GET_AUTHENTICATED:String = "getAuthenticated";
        public static const GET_LOCAL_PLAYER:String = "getLocalPlayer";
        public static const SHOW_FRIEND_REQUEST_VIEW:String = "showFriendRequestView";
        public static const REQUEST_FRIEND_LIST:String = "requestFriendList";
        public static const SHOW_LEADERBOARD_VIEW:String = "showLeaderboardView";
        public static const REQUEST_LEADERBOARD_CATEGORIES:String = "requestLeaderboardCategories";
        public static const SUBMIT_SCORE:String = "submitScore";
        public static const REQUEST_SCORES:String = "requestScores";
        public static const SHOW_ACHIEVEMENTS_VIEW:String = "showAchievementsView";
        public static const REQUEST_ACHIEVEMENTS:String = "requestAchievements";
        public static const SUBMIT_ACHIEVEMENT:String = "submitAchievement";
        public static const RESET_ACHIEVEMENTS:String = "resetAchievements";
        public static const REQUEST_IMAGE:String = "requestImage";
        public static const SHOW_MATCHMAKER_VIEW:String = "showMatchmakerView";
        public static const START_MATCH:String = "startMatch";
        public static const ACCEPT_MATCH:String = "acceptMatch";
        public static const GET_MATCH_EXISTS:String = "getMatchExists";
        public static const REQUEST_MATCH_PLAYERS:String = "requestMatchPlayers";
        public static const SEND_MATCH_DATA:String = "sendMatchData";
        public static const END_MATCH:String = "endMatch";
        public static const START_MATCH_VOICE_CHANNEL:String = "startMatchVoiceChannel";
        public static const STOP_MATCH_VOICE_CHANNEL:String = "stopMatchVoiceChannel";
        public static const ENABLE_MIC_ON_MATCH_VOICE_CHANNEL:String = "enableMicOnMatchVoiceChannel";
        public static const DISABLE_MIC_ON_MATCH_VOICE_CHANNEL:String = "disableMicOnMatchVoiceChannel";
    }
}
