// AAAARecord: a DNS record holding an IPv6 address.
package vexil.net.dns {
    public class AAAARecord extends ResourceRecord {
        private var _address:String = "";
        public function AAAARecord() = base_ctor();
        public function get address():String = field_get(_address);
        public function set address(value:String):void = field_set(_address);
    }
}
