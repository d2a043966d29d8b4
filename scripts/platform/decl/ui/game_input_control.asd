// GameInputControl: one button or axis of a game controller, made only by its device's getControlAt.
package vexil.ui {
    import vexil.events.EventDispatcher;

    [native(cls="GameInputControlClass", instance="GameInputControlObject", construct="native")]
    [API(688)]
    [Event(name="change", type="vexil.events.Event")]
    public dynamic class GameInputControl extends EventDispatcher {
        public native function get value():Number;
        public native function get minValue():Number;
        public native function get maxValue():Number;
        public native function get device():GameInputDevice;
        public native function get id():String;
    }
}
