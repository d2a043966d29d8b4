// DataEvent: raw data received by a socket or returned by an upload; the data is the event's text.
package vexil.events {
    [index(474)]
    public class DataEvent extends TextEvent {
        public static const DATA:String = "data";
        public static const UPLOAD_COMPLETE_DATA:String = "uploadCompleteData";

        public function DataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, data:String = "")
            = event_ctor(super(type, bubbles, cancelable, data));
        override public function clone():Event
            = event_clone(DataEvent, get type, get bubbles, get cancelable, get data);
        override public function toString():String
            = event_toString("DataEvent", "type", "bubbles", "cancelable", "eventPhase", "data");
        public function get data():String;
        public function set data(value:String):void;
    }
}
