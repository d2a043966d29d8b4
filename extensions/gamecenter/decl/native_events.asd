// The status-event codes of the extension context, each named after its code.
package com.quarnel.nex.gameCenter {
    internal class NativeEvents {
        public static const PLAYER_AUTHENTICATED:String = "playerAuthenticated";
        public static const PLAYER_NOT_AUTHENTICATED:String = "playerNotAuthenticated";
        public static const PLAYER_AUTHENTICATION_CHANGED:String = "playerAuthenticationChanged";
        public static const FRIEND_REQUEST_VIEW_FINISHED:String = "friendRequestViewFinished";
        public static const FRIEND_LIST_LOADED:String = "friendListLoaded";
        public static const FRIEND_LIST_FAILED:String = "friendListFailed";
        public static const LEADERBOARD_VIEW_FINISHED:String = "leaderboardViewFinished";
        public static const LEADERBOARD_CATEGORIES_LOADED:String = "leaderboardCategoriesLoaded";
        public static const LEADERBOARD_CATEGORIES_FAILED:String = "leaderboardCategoriesFailed";
        public static const SCORES_LOADED:String = "scoresLoaded";
        public static const SCORES_FAILED:String = "scoresFailed";
        public static const SUBMIT_SCORE_SUCCEEDED:String = "submitScoreSucceeded";
        public static const SUBMIT_SCORE_FAILED:String = "submitScoreFailed";
        public static const ACHIEVEMENTS_VIEW_FINISHED:String = "achievementsViewFinished";
        public static const ACHIEVEMENTS_LOADED:String = "achievementsLoaded";
        public static const ACHIEVEMENTS_FAILED:String = "achievementsFailed";
        public static const ACHIEVEMENT_IMAGE_LOADED:String = "achievementImageLoaded";
        public static const ACHIEVEMENT_IMAGE_FAILED:String = "achievementImageFailed";
        public static const SUBMIT_ACHIEVMENT_SUCCEEDED:String = "submitAchievementSucceeded";
        public static const SUBMIT_ACHIEVMENT_FAILED:String = "submitAchievementFailed";
        public static const RESET_ACHIEVMENTS_SUCCEEDED:String = "resetAchievementsSucceeded";
        public static const RESET_ACHIEVMENTS_FAILED:String = "resetAchievementsFailed";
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
    }
}
