// ErrorEvent: an asynchronous error reported as an event, with its text and numeric id.
package vexil.events {
    [index(475)]
    public class ErrorEvent extends TextEvent {
        public static const ERROR:String = "error";

        private var m_errorID:int;

        public function ErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "", id:int = 0)
            = event_ctor(super(type, bubbles, cancelable, text), m_errorID = id);
        override public function clone():Event
            = event_clone(ErrorEvent, get type, get bubbles, get cancelable, get text, m_errorID);
        override public function toString():String
            = event_toString("ErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
        [API(661, 667)] public function get errorID():int = field_get(m_errorID);
    }
}
