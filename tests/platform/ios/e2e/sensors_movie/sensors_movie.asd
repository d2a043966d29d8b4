// The sensors end-to-end test's document class: at its second frame (after the input script's first
// events) it traces whether an accelerometer exists, listens for an Accelerometer's updates (tracing each
// one's time stamp and x and y) and for a Geolocation's status and permission events, and asks for the
// location permission.
package sensorstest {
    import vexil.display.Sprite;
    import vexil.events.AccelerometerEvent;
    import vexil.events.Event;
    import vexil.events.PermissionEvent;
    import vexil.events.StatusEvent;
    import vexil.sensors.Accelerometer;
    import vexil.sensors.Geolocation;

    public dynamic class SensorsMovie extends Sprite {
        public function SensorsMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 0
            setproperty frames
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            pushscope
            getlocal0
            getlocal0
            getproperty frames
            increment_i
            setproperty frames
            getlocal0
            getproperty frames
            pushbyte 2
            ifne Ldone
            getlocal0
            callpropvoid listen, 0
        Ldone:
            returnvoid
        }
        public function listen():void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "supported "
            getlex vexil.sensors::Accelerometer
            getproperty isSupported
            add
            callpropvoid trace, 1
            getlocal0
            getlex vexil.sensors::Accelerometer
            construct 0
            setproperty acc
            getlocal0
            getproperty acc
            pushbyte 50
            callpropvoid setRequestedUpdateInterval, 1
            getlocal0
            getproperty acc
            pushstring "update"
            getlocal0
            getproperty onUpdate
            callpropvoid addEventListener, 2
            getlocal0
            getlex vexil.sensors::Geolocation
            construct 0
            setproperty geo
            getlocal0
            getproperty geo
            pushstring "status"
            getlocal0
            getproperty onStatus
            callpropvoid addEventListener, 2
            getlocal0
            getproperty geo
            pushstring "permissionStatus"
            getlocal0
            getproperty onPermission
            callpropvoid addEventListener, 2
            getlocal0
            getproperty geo
            callpropvoid requestPermission, 0
            returnvoid
        }
        public function onUpdate(event:AccelerometerEvent):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "update "
            getlocal1
            getproperty timestamp
            add
            pushstring " "
            add
            getlocal1
            getproperty accelerationX
            add
            pushstring ","
            add
            getlocal1
            getproperty accelerationY
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onStatus(event:StatusEvent):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "status "
            getlocal1
            getproperty code
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onPermission(event:PermissionEvent):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "permission "
            getlocal1
            getproperty status
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
