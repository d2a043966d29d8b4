// NetworkInterface: one network interface of the device, with its addresses.
package vexil.net {
    public class NetworkInterface {
        private var _name:String = "";
        private var _displayName:String = "";
        private var _addresses:Vector.<InterfaceAddress> = null;
        private var _mtu:int = -1;
        private var _hardwareAddress:String = "";
        private var _parent:NetworkInterface = null;
        private var _subInterfaces:Vector.<NetworkInterface> = null;
        private var _active:Boolean = false;
        public function NetworkInterface() = base_ctor();
        public function get name():String = field_get(_name);
        public function set name(value:String):void = field_set(_name);
        public function get displayName():String = field_get(_displayName);
        public function set displayName(value:String):void = field_set(_displayName);
        public function get addresses():Vector.<InterfaceAddress> = field_get(_addresses);
        public function set addresses(value:Vector.<InterfaceAddress>):void = field_set(_addresses);
        public function get mtu():int = field_get(_mtu);
        public function set mtu(value:int):void = field_set(_mtu);
        public function get hardwareAddress():String = field_get(_hardwareAddress);
        public function set hardwareAddress(value:String):void = field_set(_hardwareAddress);
        public function get parent():NetworkInterface = field_get(_parent);
        public function set parent(value:NetworkInterface):void = field_set(_parent);
        public function get subInterfaces():Vector.<NetworkInterface> = field_get(_subInterfaces);
        public function set subInterfaces(value:Vector.<NetworkInterface>):void = field_set(_subInterfaces);
        public function get active():Boolean = field_get(_active);
        public function set active(value:Boolean):void = field_set(_active);
    }
}
