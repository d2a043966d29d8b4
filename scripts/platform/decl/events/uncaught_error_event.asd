// UncaughtErrorEvent: an exception that no script caught, carrying the thrown value. Its text is always
// empty and its errorID always 0.
package vexil.events {
    [index(499)]
    [Version("10.1")]
    public class UncaughtErrorEvent extends ErrorEvent {
        public static const UNCAUGHT_ERROR:String = "uncaughtError";

        private var _error:*;

        public function UncaughtErrorEvent(type:String = "uncaughtError", bubbles:Boolean = true, cancelable:Boolean = true, error:* = null)
            = event_ctor(super(type, bubbles, cancelable, "", 0), _error = error);
        override public function clone():Event = event_clone(UncaughtErrorEvent, get type, get bubbles, get cancelable, _error);
        override public function toString():String
            = event_toString("UncaughtErrorEvent", "type", "bubbles", "cancelable", "eventPhase");
        public function get error():* = field_get(_error);
    }
}
