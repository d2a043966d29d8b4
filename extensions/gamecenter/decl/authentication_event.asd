// The facade's authentication events.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_event;

    public class GameCenterAuthenticationEvent extends GameCenterEvent {
        public static const PLAYER_AUTHENTICATED:String = "playerAuthenticated";
        public static const PLAYER_NOT_AUTHENTICATED:String = "playerNotAuthenticated";
        public static const PLAYER_AUTHENTICATION_CHANGED:String = "playerAuthenticationChanged";

        public function GameCenterAuthenticationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false)
            = base_ctor(type, bubbles, cancelable);
    }
}
