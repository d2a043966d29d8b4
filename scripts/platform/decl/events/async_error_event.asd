// AsyncErrorEvent: an asynchronous error carried as an Error object; its id is the error's.
package vexil.events {
    [index(501)]
    public class AsyncErrorEvent extends ErrorEvent {
        public static const ASYNC_ERROR:String = "asyncError";

        public var error:Error;

        public function AsyncErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "", error:Error = null);
        override public function clone():Event
            = event_clone(AsyncErrorEvent, get type, get bubbles, get cancelable, get text, error);
        override public function toString():String
            = event_toString("AsyncErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "error", "errorID");
    }
}
