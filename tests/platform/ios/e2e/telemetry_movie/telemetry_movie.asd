// The telemetry end-to-end test's document class: it traces the method-trace levels and listener ("levels
// <before> <after setLevel(3, 2)> <listener>"), answers the peer's command "ping" with 42, and on each
// frame sends its metric "m" (5) and makes ten Gizmos, keeping the last, so that the allocation traces have
// script objects of a named class to report.
package telemetrytest {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.profiler.Telemetry;
    import vexil.trace.Trace;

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
            getlocal0
            callpropvoid traceLevels, 0
            returnvoid
        }
        public function traceLevels():void {
            getlocal0
            pushscope
            getlex vexil.trace::Trace
            pushbyte 0
            callproperty getLevel, 1
            setlocal1
            getlex vexil.trace::Trace
            pushbyte 3
            pushbyte 2
            callpropvoid setLevel, 2
            findpropstrict trace
            pushstring "levels "
            getlocal1
            add
            pushstring " "
            add
            getlex vexil.trace::Trace
            pushbyte 2
            callproperty getLevel, 1
            add
            pushstring " "
            add
            getlex vexil.trace::Trace
            callproperty getListener, 0
            add
            callpropvoid trace, 1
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
