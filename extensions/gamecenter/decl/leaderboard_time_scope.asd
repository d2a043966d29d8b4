// The time scopes of a score query.
package com.quarnel.nex.gameCenter {
    public class GameCenterLeaderboardTimeScope {
        public static const TODAY:String = "today";
        public static const WEEK:String = "week";
        public static const ALLTIME:String = "allTime";
    }
}
