// AAAARecord: a DNS record holding an IPv6 address.
package vexil.net.dns {
    public class AAAARecord extends ResourceRecord {
        private var _address:String = "";
        public function AAAARecord();
        public function get address():String;
        public function set address(value:String):void;
    }
}
