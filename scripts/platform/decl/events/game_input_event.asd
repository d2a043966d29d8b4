// GameInputEvent: a game input device added, removed or become unusable.
package vexil.events {
    import vexil.ui.GameInputDevice;

    [index(359)]
    [API(688)]
    public final class GameInputEvent extends Event {
        public static const DEVICE_ADDED:String = "deviceAdded";
        public static const DEVICE_REMOVED:String = "deviceRemoved";
        public static const DEVICE_UNUSABLE:String = "deviceUnusable";

        private var _device:GameInputDevice;

        public function GameInputEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, device:GameInputDevice = null)
            = event_ctor(super(type, bubbles, cancelable), _device = device);
        public function get device():GameInputDevice = field_get(_device);
    }
}
