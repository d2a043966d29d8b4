// ARecord: a DNS record holding an IPv4 address.
package vexil.net.dns {
    public class ARecord extends ResourceRecord {
        private var _address:String = "";
        public function ARecord() = base_ctor();
        public function get address():String = field_get(_address);
        public function set address(value:String):void = field_set(_address);
    }
}
