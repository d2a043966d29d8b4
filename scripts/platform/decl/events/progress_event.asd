// ProgressEvent: the bytes loaded so far out of a total.
package vexil.events {
    public class ProgressEvent extends Event {
        public static const PROGRESS:String = "progress";
        public static const SOCKET_DATA:String = "socketData";
        [API(668)] public static const STANDARD_OUTPUT_DATA:String = "standardOutputData";
        [API(668)] public static const STANDARD_ERROR_DATA:String = "standardErrorData";
        [API(668)] public static const STANDARD_INPUT_PROGRESS:String = "standardInputProgress";

        private var m_bytesLoaded:Number;
        private var m_bytesTotal:Number;

        public function ProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, bytesLoaded:Number = 0, bytesTotal:Number = 0)
            = event_ctor(super(type, bubbles, cancelable), m_bytesLoaded = bytesLoaded, m_bytesTotal = bytesTotal);
        override public function clone():Event
            = event_clone(ProgressEvent, get type, get bubbles, get cancelable, m_bytesLoaded, m_bytesTotal);
        override public function toString():String
            = event_toString("ProgressEvent", "type", "bubbles", "cancelable", "eventPhase", "bytesLoaded", "bytesTotal");
        public function get bytesLoaded():Number = field_get(m_bytesLoaded);
        public function set bytesLoaded(value:Number):void = field_set(m_bytesLoaded);
        public function get bytesTotal():Number = field_get(m_bytesTotal);
        public function set bytesTotal(value:Number):void = field_set(m_bytesTotal);
    }
}
