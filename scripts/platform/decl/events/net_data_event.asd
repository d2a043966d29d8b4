// NetDataEvent: a data message of a stream's media, with its time stamp.
package vexil.events {
    [index(324)]
    [API(672)]
    public class NetDataEvent extends Event {
        public static const MEDIA_TYPE_DATA:String = "mediaTypeData";

        private var m_info:Object;
        private var m_timestamp:Number;

        public function NetDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, timestamp:Number = 0, info:Object = null)
            = event_ctor(super(type, bubbles, cancelable), m_timestamp = timestamp, m_info = info);
        public function get timestamp():Number = field_get(m_timestamp);
        public function get info():Object = field_get(m_info);
        override public function clone():Event
            = event_clone(NetDataEvent, get type, get bubbles, get cancelable, get timestamp, get info);
        override public function toString():String
            = event_toString("NetDataEvent", "type", "bubbles", "cancelable", "eventPhase", "timestamp");
    }
}
