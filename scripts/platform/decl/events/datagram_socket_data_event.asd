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

        public function DatagramSocketDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, srcAddress:String = "", srcPort:int = 0, dstAddress:String = "", dstPort:int = 0, data:ByteArray = null)
            = event_ctor(super(type, bubbles, cancelable), set srcAddress = srcAddress, set srcPort = srcPort,
                set dstAddress = dstAddress, set dstPort = dstPort, set data = data);
        public function get srcAddress():String = field_get(_srcAddress);
        public function set srcAddress(value:String):void = field_set(_srcAddress);
        public function get srcPort():int = field_get(_srcPort);
        public function set srcPort(value:int):void = field_set(_srcPort);
        public function get dstAddress():String = field_get(_dstAddress);
        public function set dstAddress(value:String):void = field_set(_dstAddress);
        public function get dstPort():int = field_get(_dstPort);
        public function set dstPort(value:int):void = field_set(_dstPort);
        public function get data():ByteArray = field_get(_data);
        public function set data(value:ByteArray):void = field_set(_data);
        override public function clone():Event
            = event_clone(DatagramSocketDataEvent, get type, get bubbles, get cancelable, get srcAddress, get srcPort,
                get dstAddress, get dstPort, get data);
        override public function toString():String
            = event_toString("DatagramSocketDataEvent", "type", "bubbles", "cancelable", "srcAddress", "srcPort",
                "dstAddress", "dstPort", "data");
    }
}
