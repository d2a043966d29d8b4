// GameInput: the list of connected game controllers; an instance sends the device events.
package vexil.ui {
    import vexil.events.EventDispatcher;

    [native(cls="GameInputClass", instance="GameInputObject")]
    [API(688)]
    [Event(name="deviceAdded", type="vexil.events.GameInputEvent")]
    [Event(name="deviceRemoved", type="vexil.events.GameInputEvent")]
    [Event(name="deviceUnusable", type="vexil.events.GameInputEvent")]
    public final class GameInput extends EventDispatcher {
        public static native function getDeviceAt(index:int):GameInputDevice;
        public static native function get numDevices():int;
        public static native function get isSupported():Boolean;
    }
}
