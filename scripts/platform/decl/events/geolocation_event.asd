// GeolocationEvent: a position fix of the device.
package vexil.events {
    [index(311)]
    [API(668)]
    public class GeolocationEvent extends Event {
        public static const UPDATE:String = "update";

        private var m_latitude:Number;
        private var m_longitude:Number;
        private var m_altitude:Number;
        private var m_horizontalAccuracy:Number;
        private var m_verticalAccuracy:Number;
        private var m_speed:Number;
        private var m_heading:Number;
        private var m_timestamp:Number;

        public function GeolocationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, latitude:Number = 0, longitude:Number = 0, altitude:Number = 0, horizontalAccuracy:Number = 0, verticalAccuracy:Number = 0, speed:Number = 0, heading:Number = 0, timestamp:Number = 0)
            = event_ctor(super(type, bubbles, cancelable), m_latitude = latitude, m_longitude = longitude, m_altitude = altitude, m_horizontalAccuracy = horizontalAccuracy, m_verticalAccuracy = verticalAccuracy, m_speed = speed, m_heading = heading, m_timestamp = timestamp);
        public function get latitude():Number = field_get(m_latitude);
        public function set latitude(value:Number):void = field_set(m_latitude);
        public function get longitude():Number = field_get(m_longitude);
        public function set longitude(value:Number):void = field_set(m_longitude);
        public function get altitude():Number = field_get(m_altitude);
        public function set altitude(value:Number):void = field_set(m_altitude);
        public function get horizontalAccuracy():Number = field_get(m_horizontalAccuracy);
        public function set horizontalAccuracy(value:Number):void = field_set(m_horizontalAccuracy);
        public function get verticalAccuracy():Number = field_get(m_verticalAccuracy);
        public function set verticalAccuracy(value:Number):void = field_set(m_verticalAccuracy);
        public function get speed():Number = field_get(m_speed);
        public function set speed(value:Number):void = field_set(m_speed);
        public function get heading():Number = field_get(m_heading);
        public function set heading(value:Number):void = field_set(m_heading);
        public function get timestamp():Number = field_get(m_timestamp);
        public function set timestamp(value:Number):void = field_set(m_timestamp);
        override public function clone():Event
            = event_clone(GeolocationEvent, get type, get bubbles, get cancelable, m_latitude, m_longitude,
                m_altitude, m_horizontalAccuracy, m_verticalAccuracy, m_speed, m_heading, m_timestamp);
        override public function toString():String
            = event_toString("GeolocationEvent", "type", "bubbles", "cancelable", "latitude", "longitude",
                "altitude", "horizontalAccuracy", "verticalAccuracy", "speed", "heading", "timestamp");
    }
}
