// NetStatusEvent: a status or error report of a connection, stream, group or shared object.
package vexil.events {
    [index(325)]
    public class NetStatusEvent extends Event {
        public static const NET_STATUS:String = "netStatus";

        private var m_info:Object;

        public function NetStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, info:Object = null)
            = event_ctor(super(type, bubbles, cancelable), m_info = info);
        public function get info():Object = field_get(m_info);
        public function set info(value:Object):void = field_set(m_info);
        override public function clone():Event
            = event_clone(NetStatusEvent, get type, get bubbles, get cancelable, m_info);
        override public function toString():String
            = event_toString("NetStatusEvent", "type", "bubbles", "cancelable", "eventPhase", "info");
    }
}
