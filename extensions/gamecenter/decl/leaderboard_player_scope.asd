// The player scopes of a score query.
package com.quarnel.nex.gameCenter {
    public class GameCenterLeaderboardPlayerScope {
        public static const GLOBAL:String = "global";
        public static const FRIENDS:String = "friends";
    }
}
