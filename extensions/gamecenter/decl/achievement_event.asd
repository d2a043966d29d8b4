// The facade's achievement events.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_event;
    import vexil.display.BitmapData;

    public class GameCenterAchievementEvent extends GameCenterEvent {
        public static const ACHIEVEMENTS_VIEW_FINISHED:String = "achievementsViewFinished";
        public static const ACHIEVEMENTS_LOADED:String = "achievementsLoaded";
        public static const ACHIEVEMENTS_FAILED:String = "achievementsFailed";
        public static const ACHIEVEMENT_IMAGE_LOADED:String = "achievementImageLoaded";
        public static const ACHIEVEMENT_IMAGE_FAILED:String = "achievementImageFailed";
        public static const RESET_ACHIEVEMENTS_SUCCEEDED:String = "resetAchievementsSucceeded";
        public static const RESET_ACHIEVEMENTS_FAILED:String = "resetAchievementsFailed";
        public static const SUBMIT_ACHIEVEMENT_SUCCEEDED:String = "submitAchievementSucceeded";
        public static const SUBMIT_ACHIEVEMENT_FAILED:String = "submitAchievementFailed";

        public var achievements:Array;
        public var image:BitmapData;

        public function GameCenterAchievementEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false)
            = base_ctor(type, bubbles, cancelable);
    }
}
