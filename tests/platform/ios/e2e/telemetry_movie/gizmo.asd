// The objects the telemetry end-to-end movie makes: plain instances of a class of its own.
package telemetrytest {
    public class Gizmo {
        public var serial:int;
        public function Gizmo(serial:int) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty serial
            returnvoid
        }
    }
}
