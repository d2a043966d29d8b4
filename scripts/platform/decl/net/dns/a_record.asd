// ARecord: a DNS record holding an IPv4 address.
package vexil.net.dns {
    public class ARecord extends ResourceRecord {
        private var _address:String = "";
        public function ARecord();
        public function get address():String;
        public function set address(value:String):void;
    }
}
