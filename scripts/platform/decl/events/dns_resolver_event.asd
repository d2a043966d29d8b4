// DNSResolverEvent: the answer of a name lookup, with the host and its resource records.
package vexil.events {
    [Version("tarro2.0")]
    public class DNSResolverEvent extends Event {
        public static const LOOKUP:String = "lookup";

        private var _host:String = "";
        private var _resourceRecords:Array = null;

        public function DNSResolverEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, host:String = "", resourceRecords:Array = null)
            = event_ctor(super(type, bubbles, cancelable), set host = host, set resourceRecords = resourceRecords);
        public function get host():String = field_get(_host);
        public function set host(value:String):void = field_set(_host);
        public function get resourceRecords():Array = field_get(_resourceRecords);
        public function set resourceRecords(value:Array):void = field_set(_resourceRecords);
        override public function clone():Event
            = event_clone(DNSResolverEvent, get type, get bubbles, get cancelable, get host, get resourceRecords);
        override public function toString():String
            = event_toString("DNSResolverEvent", "type", "bubbles", "cancelable", "host", "resourceRecords");
    }
}
