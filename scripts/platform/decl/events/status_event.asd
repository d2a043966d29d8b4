// StatusEvent: a status report of a device, stream or extension, with its code and level.
package vexil.events {
    [index(330)]
    public class StatusEvent extends Event {
        public static const STATUS:String = "status";

        private var m_code:String;
        private var m_level:String;

        public function StatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, code:String = "", level:String = "")
            = event_ctor(super(type, bubbles, cancelable), m_code = code, m_level = level);
        public function get code():String = field_get(m_code);
        public function set code(value:String):void = field_set(m_code);
        public function get level():String = field_get(m_level);
        public function set level(value:String):void = field_set(m_level);
        override public function clone():Event
            = event_clone(StatusEvent, get type, get bubbles, get cancelable, m_code, m_level);
        override public function toString():String
            = event_toString("StatusEvent", "type", "bubbles", "cancelable", "eventPhase", "code", "level");
    }
}
