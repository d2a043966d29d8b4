// OutputProgressEvent: the bytes still to be written by an asynchronous output out of a total.
package vexil.events {
    [API(661)]
    public class OutputProgressEvent extends Event {
        public static const OUTPUT_PROGRESS:String = "outputProgress";

        private var m_bytesPending:Number;
        private var m_bytesTotal:Number;

        public function OutputProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, bytesPending:Number = 0, bytesTotal:Number = 0)
            = event_ctor(super(type, bubbles, cancelable), m_bytesPending = bytesPending, m_bytesTotal = bytesTotal);
        public function get bytesPending():Number = field_get(m_bytesPending);
        public function set bytesPending(value:Number):void = field_set(m_bytesPending);
        public function get bytesTotal():Number = field_get(m_bytesTotal);
        public function set bytesTotal(value:Number):void = field_set(m_bytesTotal);
        override public function clone():Event
            = event_clone(OutputProgressEvent, get type, get bubbles, get cancelable, m_bytesPending, m_bytesTotal);
        override public function toString():String
            = event_toString("OutputProgressEvent", "type", "bubbles", "cancelable", "eventPhase", "bytesPending",
                "bytesTotal");
    }
}
