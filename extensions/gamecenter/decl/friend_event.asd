// The facade's friend events.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_event;

    public class GameCenterFriendEvent extends GameCenterEvent {
        public static const FRIEND_REQUEST_VIEW_FINISHED:String = "friendRequestViewFinished";
        public static const FRIEND_LIST_LOADED:String = "friendListLoaded";
        public static const FRIEND_LIST_FAILED:String = "friendListFailed";

        public var friendList:Array;

        public function GameCenterFriendEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false)
            = base_ctor(type, bubbles, cancelable);
    }
}
