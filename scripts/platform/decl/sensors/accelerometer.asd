// Accelerometer: motion samples as "update" events; every member but the constructor is native.
package vexil.sensors {
    import vexil.events.EventDispatcher;

    [native(cls="AccelerometerClass", instance="AccelerometerObject", construct="check")]
    [Version("10.1")]
    [Event(name="status", type="vexil.events.StatusEvent")]
    [Event(name="update", type="vexil.events.AccelerometerEvent")]
    public class Accelerometer extends EventDispatcher {
        public static native function get isSupported():Boolean;
        public native function setRequestedUpdateInterval(interval:Number):void;
        public native function get muted():Boolean;
    }
}
