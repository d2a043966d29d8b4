// AccelerometerEvent: a sample of the accelerometer.
package vexil.events {
    [index(309)]
    [API(667)]
    public class AccelerometerEvent extends Event {
        public static const UPDATE:String = "update";

        private var m_accelerationX:Number;
        private var m_accelerationY:Number;
        private var m_accelerationZ:Number;
        private var m_timestamp:Number;

        public function AccelerometerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, timestamp:Number = 0, accelerationX:Number = 0, accelerationY:Number = 0, accelerationZ:Number = 0)
            = event_ctor(super(type, bubbles, cancelable), m_timestamp = timestamp, m_accelerationX = accelerationX, m_accelerationY = accelerationY, m_accelerationZ = accelerationZ);
        override public function clone():Event
            = event_clone(AccelerometerEvent, get type, get bubbles, get cancelable, m_timestamp, m_accelerationX,
                m_accelerationY, m_accelerationZ);
        override public function toString():String
            = event_toString("AccelerometerEvent", "type", "bubbles", "cancelable", "timestamp", "accelerationX",
                "accelerationY", "accelerationZ");
        public function get accelerationX():Number = field_get(m_accelerationX);
        public function set accelerationX(value:Number):void = field_set(m_accelerationX);
        public function get accelerationY():Number = field_get(m_accelerationY);
        public function set accelerationY(value:Number):void = field_set(m_accelerationY);
        public function get accelerationZ():Number = field_get(m_accelerationZ);
        public function set accelerationZ(value:Number):void = field_set(m_accelerationZ);
        public function get timestamp():Number = field_get(m_timestamp);
        public function set timestamp(value:Number):void = field_set(m_timestamp);
    }
}
