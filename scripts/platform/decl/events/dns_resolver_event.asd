// DNSResolverEvent: the answer of a name lookup, with the host and its resource records.
package vexil.events {
    [Version("tarro2.0")]
    public class DNSResolverEvent extends Event {
        public static const LOOKUP:String = "lookup";

        private var _host:String = "";
        private var _resourceRecords:Array = null;

        public function DNSResolverEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, host:String = "", resourceRecords:Array = null);
        public function get host():String;
        public function set host(value:String):void;
        public function get resourceRecords():Array;
        public function set resourceRecords(value:Array):void;
        override public function clone():Event;
        override public function toString():String;
    }
}
