// LocationChangeEvent: the location of an embedded web view changing or about to change.
package vexil.events {
    [index(338)]
    [API(669)]
    public class LocationChangeEvent extends Event {
        public static const LOCATION_CHANGE:String = "locationChange";
        public static const LOCATION_CHANGING:String = "locationChanging";

        private var m_location:String;

        public function LocationChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, location:String = null)
            = event_ctor(super(type, bubbles, cancelable), m_location = location);
        public function get location():String = field_get(m_location);
        public function set location(value:String):void = field_set(m_location);
        override public function clone():Event
            = event_clone(LocationChangeEvent, get type, get bubbles, get cancelable, m_location);
        override public function toString():String
            = event_toString("LocationChangeEvent", "type", "bubbles", "cancelable", "eventPhase", "location");
    }
}
