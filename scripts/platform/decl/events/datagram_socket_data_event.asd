// DatagramSocketDataEvent: a datagram received, with its source and destination addresses and ports.
package vexil.events {
    import vexil.utils.ByteArray;

    [Version("tarro2.0")]
    public class DatagramSocketDataEvent extends Event {
        public static const DATA:String = "data";

        private var _srcAddress:String = "";
        private var _srcPort:int = 0;
        private var _dstAddress:String = "";
        private var _dstPort:int = 0;
        private var _data:ByteArray = null;

        public function DatagramSocketDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, srcAddress:String = "", srcPort:int = 0, dstAddress:String = "", dstPort:int = 0, data:ByteArray = null);
        public function get srcAddress():String;
        public function set srcAddress(value:String):void;
        public function get srcPort():int;
        public function set srcPort(value:int):void;
        public function get dstAddress():String;
        public function set dstAddress(value:String):void;
        public function get dstPort():int;
        public function set dstPort(value:int):void;
        public function get data():ByteArray;
        public function set data(value:ByteArray):void;
        override public function clone():Event;
        override public function toString():String;
    }
}
