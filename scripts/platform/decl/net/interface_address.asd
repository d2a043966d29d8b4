// InterfaceAddress: one address of a network interface.
package vexil.net {
    public class InterfaceAddress {
        private var _address:String = "";
        private var _broadcast:String = "";
        private var _prefixLength:int = -1;
        private var _ipVersion:String = "IPv4";
        public function InterfaceAddress();
        public function get address():String;
        public function set address(value:String):void;
        public function get broadcast():String;
        public function set broadcast(value:String):void;
        public function get prefixLength():int;
        public function set prefixLength(value:int):void;
        public function get ipVersion():String;
        public function set ipVersion(value:String):void;
    }
}
