// SampleDataEvent: a request of a sound for more samples, with the position and the buffer to fill.
package vexil.events {
    import vexil.utils.ByteArray;

    [index(346)]
    [Version("10")]
    public class SampleDataEvent extends Event {
        public static const SAMPLE_DATA:String = "sampleData";

        private var m_position:Number;
        private var m_data:ByteArray;

        public function SampleDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, position:Number = 0, data:ByteArray = null)
            = event_ctor(super(type, bubbles, cancelable), m_position = position, m_data = data);
        public function get position():Number = field_get(m_position);
        public function set position(value:Number):* = field_set(m_position);
        public function get data():ByteArray = field_get(m_data);
        public function set data(value:ByteArray):* = field_set(m_data);
        override public function clone():Event
            = event_clone(SampleDataEvent, get type, get bubbles, get cancelable, get position, get data);
        override public function toString():String
            = event_toString("SampleDataEvent", "type", "bubbles", "cancelable", "eventPhase", "position", "data");
    }
}
