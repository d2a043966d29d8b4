// DeviceRotation: device attitude samples as "update" events; every member but the constructor is native.
package vexil.sensors {
    import vexil.events.EventDispatcher;

    [native(cls="DeviceRotationClass", instance="DeviceRotationObject", construct="check")]
    [API(723)]
    [Event(name="status", type="vexil.events.StatusEvent")]
    [Event(name="update", type="vexil.events.DeviceRotationEvent")]
    public class DeviceRotation extends EventDispatcher {
        public static native function get isSupported():Boolean;
        public native function setRequestedUpdateInterval(interval:Number):void;
        public native function get muted():Boolean;
    }
}
