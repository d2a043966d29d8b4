// The telemetry end-to-end test's document class: on each frame it makes ten Gizmos and keeps the last, so
// that the allocation traces have script objects of a named class to report.
package telemetrytest {
    import vexil.display.Sprite;
    import vexil.events.Event;

    public dynamic class TelemetryMovie extends Sprite {
        public function TelemetryMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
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
            pushbyte 0
            setlocal2
        Lmake:
            label
            getlocal0
            getlex telemetrytest::Gizmo
            getlocal2
            construct 1
            setproperty kept
            inclocal_i 2
            getlocal2
            pushbyte 10
            iflt Lmake
            returnvoid
        }
    }
}
