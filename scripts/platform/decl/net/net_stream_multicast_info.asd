// NetStreamMulticastInfo: a snapshot of the multicast delivery of one stream, built by the natives.
package vexil.net {
    [index(194)]
    public final class NetStreamMulticastInfo {
        private var m_sendDataBytesPerSecond:Number;
        private var m_sendControlBytesPerSecond:Number;
        private var m_receiveDataBytesPerSecond:Number;
        private var m_receiveControlBytesPerSecond:Number;
        private var m_bytesPushedToPeers:Number;
        private var m_fragmentsPushedToPeers:Number;
        private var m_bytesRequestedByPeers:Number;
        private var m_fragmentsRequestedByPeers:Number;
        private var m_bytesPushedFromPeers:Number;
        private var m_fragmentsPushedFromPeers:Number;
        private var m_bytesRequestedFromPeers:Number;
        private var m_fragmentsRequestedFromPeers:Number;
        private var m_sendControlBytesPerSecondToServer:Number;
        private var m_receiveDataBytesPerSecondFromServer:Number;
        private var m_bytesReceivedFromServer:Number;
        private var m_fragmentsReceivedFromServer:Number;
        private var m_receiveDataBytesPerSecondFromIPMulticast:Number;
        private var m_bytesReceivedFromIPMulticast:Number;
        private var m_fragmentsReceivedFromIPMulticast:Number;
        public function NetStreamMulticastInfo(sendDataBytesPerSecond:Number, sendControlBytesPerSecond:Number, receiveDataBytesPerSecond:Number, receiveControlBytesPerSecond:Number, bytesPushedToPeers:Number, fragmentsPushedToPeers:Number, bytesRequestedByPeers:Number, fragmentsRequestedByPeers:Number, bytesPushedFromPeers:Number, fragmentsPushedFromPeers:Number, bytesRequestedFromPeers:Number, fragmentsRequestedFromPeers:Number, sendControlBytesPerSecondToServer:Number, receiveDataBytesPerSecondFromServer:Number, bytesReceivedFromServer:Number, fragmentsReceivedFromServer:Number, receiveDataBytesPerSecondFromIPMulticast:Number, bytesReceivedFromIPMulticast:Number, fragmentsReceivedFromIPMulticast:Number)
            = event_ctor(super(), m_sendDataBytesPerSecond = sendDataBytesPerSecond, m_sendControlBytesPerSecond = sendControlBytesPerSecond, m_receiveDataBytesPerSecond = receiveDataBytesPerSecond, m_receiveControlBytesPerSecond = receiveControlBytesPerSecond, m_bytesPushedToPeers = bytesPushedToPeers, m_fragmentsPushedToPeers = fragmentsPushedToPeers, m_bytesRequestedByPeers = bytesRequestedByPeers, m_fragmentsRequestedByPeers = fragmentsRequestedByPeers, m_bytesPushedFromPeers = bytesPushedFromPeers, m_fragmentsPushedFromPeers = fragmentsPushedFromPeers, m_bytesRequestedFromPeers = bytesRequestedFromPeers, m_fragmentsRequestedFromPeers = fragmentsRequestedFromPeers, m_sendControlBytesPerSecondToServer = sendControlBytesPerSecondToServer, m_receiveDataBytesPerSecondFromServer = receiveDataBytesPerSecondFromServer, m_bytesReceivedFromServer = bytesReceivedFromServer, m_fragmentsReceivedFromServer = fragmentsReceivedFromServer, m_receiveDataBytesPerSecondFromIPMulticast = receiveDataBytesPerSecondFromIPMulticast, m_bytesReceivedFromIPMulticast = bytesReceivedFromIPMulticast, m_fragmentsReceivedFromIPMulticast = fragmentsReceivedFromIPMulticast);
        public function get sendDataBytesPerSecond():Number = field_get(m_sendDataBytesPerSecond);
        public function get sendControlBytesPerSecond():Number = field_get(m_sendControlBytesPerSecond);
        public function get receiveDataBytesPerSecond():Number = field_get(m_receiveDataBytesPerSecond);
        public function get receiveControlBytesPerSecond():Number = field_get(m_receiveControlBytesPerSecond);
        public function get bytesPushedToPeers():Number = field_get(m_bytesPushedToPeers);
        public function get fragmentsPushedToPeers():Number = field_get(m_fragmentsPushedToPeers);
        public function get bytesRequestedByPeers():Number = field_get(m_bytesRequestedByPeers);
        public function get fragmentsRequestedByPeers():Number = field_get(m_fragmentsRequestedByPeers);
        public function get bytesPushedFromPeers():Number = field_get(m_bytesPushedFromPeers);
        public function get fragmentsPushedFromPeers():Number = field_get(m_fragmentsPushedFromPeers);
        public function get bytesRequestedFromPeers():Number = field_get(m_bytesRequestedFromPeers);
        public function get fragmentsRequestedFromPeers():Number = field_get(m_fragmentsRequestedFromPeers);
        public function get sendControlBytesPerSecondToServer():Number = field_get(m_sendControlBytesPerSecondToServer);
        public function get receiveDataBytesPerSecondFromServer():Number = field_get(m_receiveDataBytesPerSecondFromServer);
        public function get bytesReceivedFromServer():Number = field_get(m_bytesReceivedFromServer);
        public function get fragmentsReceivedFromServer():Number = field_get(m_fragmentsReceivedFromServer);
        public function get receiveDataBytesPerSecondFromIPMulticast():Number = field_get(m_receiveDataBytesPerSecondFromIPMulticast);
        public function get bytesReceivedFromIPMulticast():Number = field_get(m_bytesReceivedFromIPMulticast);
        public function get fragmentsReceivedFromIPMulticast():Number = field_get(m_fragmentsReceivedFromIPMulticast);
        public function toString():String;
    }
}
