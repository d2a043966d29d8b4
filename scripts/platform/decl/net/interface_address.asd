// InterfaceAddress: one address of a network interface.
package vexil.net {
    public class InterfaceAddress {
        private var _address:String = "";
        private var _broadcast:String = "";
        private var _prefixLength:int = -1;
        private var _ipVersion:String = "IPv4";
        public function InterfaceAddress() = base_ctor();
        public function get address():String = field_get(_address);
        public function set address(value:String):void = field_set(_address);
        public function get broadcast():String = field_get(_broadcast);
        public function set broadcast(value:String):void = field_set(_broadcast);
        public function get prefixLength():int = field_get(_prefixLength);
        public function set prefixLength(value:int):void = field_set(_prefixLength);
        public function get ipVersion():String = field_get(_ipVersion);
        public function set ipVersion(value:String):void = field_set(_ipVersion);
    }
}
