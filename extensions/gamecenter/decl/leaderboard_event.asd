// The facade's leaderboard events.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_event;

    public class GameCenterLeaderboardEvent extends GameCenterEvent {
        public static const LEADERBOARD_VIEW_FINISHED:String = "leaderboardViewFinished";
        public static const LEADERBOARD_CATEGORIES_LOADED:String = "leaderboardCategoriesLoaded";
        public static const LEADERBOARD_CATEGORIES_FAILED:String = "leaderboardCategoriesFailed";
        public static const SCORES_LOADED:String = "scoresLoaded";
        public static const SCORES_FAILED:String = "scoresFailed";
        public static const SUBMIT_SCORE_SUCCEEDED:String = "submitScoreSucceeded";
        public static const SUBMIT_SCORE_FAILED:String = "submitScoreFailed";

        public var leaderboardCategories:Array;
        public var scores:Array;

        public function GameCenterLeaderboardEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false)
            = base_ctor(type, bubbles, cancelable);
    }
}
