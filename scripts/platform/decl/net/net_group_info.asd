// NetGroupInfo: a snapshot of the traffic of one peer group, built by the natives.
package vexil.net {
    public final class NetGroupInfo {
        private var m_postingSendDataBytesPerSecond:Number;
        private var m_postingSendControlBytesPerSecond:Number;
        private var m_postingReceiveDataBytesPerSecond:Number;
        private var m_postingReceiveControlBytesPerSecond:Number;
        private var m_routingSendBytesPerSecond:Number;
        private var m_routingReceiveBytesPerSecond:Number;
        private var m_objectReplicationSendBytesPerSecond:Number;
        private var m_objectReplicationReceiveBytesPerSecond:Number;
        public function NetGroupInfo(postingSendDataBytesPerSecond:Number, postingSendControlBytesPerSecond:Number, postingReceiveDataBytesPerSecond:Number, postingReceiveControlBytesPerSecond:Number, routingSendBytesPerSecond:Number, routingReceiveBytesPerSecond:Number, objectReplicationSendBytesPerSecond:Number, objectReplicationReceiveBytesPerSecond:Number);
        public function get postingSendDataBytesPerSecond():Number;
        public function get postingSendControlBytesPerSecond():Number;
        public function get postingReceiveDataBytesPerSecond():Number;
        public function get postingReceiveControlBytesPerSecond():Number;
        public function get routingSendBytesPerSecond():Number;
        public function get routingReceiveBytesPerSecond():Number;
        public function get objectReplicationSendBytesPerSecond():Number;
        public function get objectReplicationReceiveBytesPerSecond():Number;
        public function toString():String;
    }
}
