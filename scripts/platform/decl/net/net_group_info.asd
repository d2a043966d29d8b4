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
        public function NetGroupInfo(postingSendDataBytesPerSecond:Number, postingSendControlBytesPerSecond:Number, postingReceiveDataBytesPerSecond:Number, postingReceiveControlBytesPerSecond:Number, routingSendBytesPerSecond:Number, routingReceiveBytesPerSecond:Number, objectReplicationSendBytesPerSecond:Number, objectReplicationReceiveBytesPerSecond:Number)
            = event_ctor(super(), m_postingSendDataBytesPerSecond = postingSendDataBytesPerSecond, m_postingSendControlBytesPerSecond = postingSendControlBytesPerSecond, m_postingReceiveDataBytesPerSecond = postingReceiveDataBytesPerSecond, m_postingReceiveControlBytesPerSecond = postingReceiveControlBytesPerSecond, m_routingSendBytesPerSecond = routingSendBytesPerSecond, m_routingReceiveBytesPerSecond = routingReceiveBytesPerSecond, m_objectReplicationSendBytesPerSecond = objectReplicationSendBytesPerSecond, m_objectReplicationReceiveBytesPerSecond = objectReplicationReceiveBytesPerSecond);
        public function get postingSendDataBytesPerSecond():Number = field_get(m_postingSendDataBytesPerSecond);
        public function get postingSendControlBytesPerSecond():Number = field_get(m_postingSendControlBytesPerSecond);
        public function get postingReceiveDataBytesPerSecond():Number = field_get(m_postingReceiveDataBytesPerSecond);
        public function get postingReceiveControlBytesPerSecond():Number = field_get(m_postingReceiveControlBytesPerSecond);
        public function get routingSendBytesPerSecond():Number = field_get(m_routingSendBytesPerSecond);
        public function get routingReceiveBytesPerSecond():Number = field_get(m_routingReceiveBytesPerSecond);
        public function get objectReplicationSendBytesPerSecond():Number = field_get(m_objectReplicationSendBytesPerSecond);
        public function get objectReplicationReceiveBytesPerSecond():Number = field_get(m_objectReplicationReceiveBytesPerSecond);
        public function toString():String;
    }
}
