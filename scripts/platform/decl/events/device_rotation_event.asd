// DeviceRotationEvent: a rotation reading of the device, as roll, pitch and yaw and as a quaternion.
package vexil.events {
    [index(310)]
    [API(723)]
    public class DeviceRotationEvent extends Event {
        public static const UPDATE:String = "update";

        private var m_roll:Number;
        private var m_pitch:Number;
        private var m_yaw:Number;
        private var m_timestamp:Number;
        private var m_quaternion:Array = null;

        public function DeviceRotationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, timestamp:Number = 0, roll:Number = 0, pitch:Number = 0, yaw:Number = 0, quaternion:Array = null)
            = event_ctor(super(type, bubbles, cancelable), m_timestamp = timestamp, m_roll = roll, m_pitch = pitch, m_yaw = yaw, m_quaternion = quaternion);
        public function get timestamp():Number = field_get(m_timestamp);
        public function set timestamp(value:Number):void = field_set(m_timestamp);
        public function get roll():Number = field_get(m_roll);
        public function set roll(value:Number):void = field_set(m_roll);
        public function get pitch():Number = field_get(m_pitch);
        public function set pitch(value:Number):void = field_set(m_pitch);
        public function get yaw():Number = field_get(m_yaw);
        public function set yaw(value:Number):void = field_set(m_yaw);
        public function get quaternion():Array = field_get(m_quaternion);
        public function set quaternion(value:Array):void = field_set(m_quaternion);
        override public function clone():Event
            = event_clone(DeviceRotationEvent, get type, get bubbles, get cancelable, m_timestamp, m_roll, m_pitch,
                m_yaw, m_quaternion);
        override public function toString():String
            = event_toString("DeviceRotationEvent", "type", "bubbles", "cancelable", "timestamp", "roll", "pitch",
                "yaw", "quaternion");
    }
}
