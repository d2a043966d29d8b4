// The telemetry end-to-end test's document class: it answers the peer's command "ping" with 42, and on each
// frame sends its metric "m" (5) and makes ten Gizmos, keeping the last, so that the allocation traces have
// script objects of a named class to report.
package telemetrytest {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.profiler.Telemetry;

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
            getlex vexil.profiler::Telemetry
            pushstring "ping"
            getlocal0
            getproperty answer
            callpropvoid registerCommandHandler, 2
            returnvoid
        }
        public function answer(params:*):* {
            getlocal0
            pushscope
            pushbyte 42
            returnvalue
        }
        public function onFrame(event:Event):void {
            getlocal0
            pushscope
            getlex vexil.profiler::Telemetry
            pushstring "m"
            pushbyte 5
            callpropvoid sendMetric, 2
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
