// Timer: counts ticks at a fixed delay and sends "timer" on every tick and "timerComplete" after the
// last tick of a limited run. The player's interval timer is held by the native object; the delay, the
// repeat count and the tick count are the script half's.
package vexil.utils {
    import vexil.events.EventDispatcher;

    [native(cls="TimerClass", instance="TimerObject")]
    [Event(name="timerComplete", type="vexil.events.TimerEvent")]
    [Event(name="timer", type="vexil.events.TimerEvent")]
    public class Timer extends EventDispatcher {
        private var m_delay:Number = NaN;
        private var m_repeatCount:int;
        private var m_iteration:int;

        public function Timer(delay:Number, repeatCount:int = 0);
        public function get delay():Number = field_get(m_delay);
        public function set delay(value:Number):void;
        public function get repeatCount():int = field_get(m_repeatCount);
        public function set repeatCount(value:int):void;
        public function get currentCount():int = field_get(m_iteration);
        public native function get running():Boolean;
        public function start():void;
        public function reset():void;
        public native function stop():void;
        private function tick():void;
        private native function _start(delay:Number, tick:Function):void;
        private native function _timerDispatch():void;
    }
}
