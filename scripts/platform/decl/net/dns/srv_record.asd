// SRVRecord: a DNS service record.
package vexil.net.dns {
    public class SRVRecord extends ResourceRecord {
        private var _priority:int = 0;
        private var _weight:int = 0;
        private var _port:int = 0;
        private var _target:String = "";
        public function SRVRecord() = base_ctor();
        public function get priority():int = field_get(_priority);
        public function set priority(value:int):void = field_set(_priority);
        public function get weight():int = field_get(_weight);
        public function set weight(value:int):void = field_set(_weight);
        public function get port():int = field_get(_port);
        public function set port(value:int):void = field_set(_port);
        public function get target():String = field_get(_target);
        public function set target(value:String):void = field_set(_target);
    }
}
