// TimerEvent: a tick of a timer, or the end of its run.
package vexil.events {
    [native(cls="TimerEventClass", instance="TimerEventObject")]
    public class TimerEvent extends Event {
        public static const TIMER:String = "timer";
        public static const TIMER_COMPLETE:String = "timerComplete";

        public function TimerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false)
            = event_ctor(super(type, bubbles, cancelable));
        override public function clone():Event = event_clone(TimerEvent, get type, get bubbles, get cancelable);
        override public function toString():String
            = event_toString("TimerEvent", "type", "bubbles", "cancelable", "eventPhase");
        public native function updateAfterEvent():void;
    }
}
