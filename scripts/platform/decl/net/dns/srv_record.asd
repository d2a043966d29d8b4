// SRVRecord: a DNS service record.
package vexil.net.dns {
    public class SRVRecord extends ResourceRecord {
        private var _priority:int = 0;
        private var _weight:int = 0;
        private var _port:int = 0;
        private var _target:String = "";
        public function SRVRecord();
        public function get priority():int;
        public function set priority(value:int):void;
        public function get weight():int;
        public function set weight(value:int):void;
        public function get port():int;
        public function set port(value:int):void;
        public function get target():String;
        public function set target(value:String):void;
    }
}
