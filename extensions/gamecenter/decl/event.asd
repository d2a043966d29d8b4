// The base of the extension's events.
package com.quarnel.nex.gameCenter {
    import vexil.events.Event;

    public class GameCenterEvent extends Event {
        public function GameCenterEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false)
            = base_ctor(type, bubbles, cancelable);
    }
}
