// SecurityErrorEvent: a security error reported as an event.
package vexil.events {
    [index(500)]
    public class SecurityErrorEvent extends ErrorEvent {
        public static const SECURITY_ERROR:String = "securityError";

        public function SecurityErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "", id:int = 0)
            = event_ctor(super(type, bubbles, cancelable, text, id));
        override public function clone():Event
            = event_clone(SecurityErrorEvent, get type, get bubbles, get cancelable, get text, get errorID);
        override public function toString():String
            = event_toString("SecurityErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
    }
}
