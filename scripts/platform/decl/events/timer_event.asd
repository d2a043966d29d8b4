// TimerEvent: a tick of a timer, or the end of its run.
package vexil.events {
    [native(cls="TimerEventClass", instance="TimerEventObject")]
    public class TimerEvent extends Event {
        public static const TIMER:String = "timer";
        public static const TIMER_COMPLETE:String = "timerComplete";

        public function TimerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false);
        override public function clone():Event;
        override public function toString():String;
        public native function updateAfterEvent():void;
    }
}
