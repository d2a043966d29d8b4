// NetMonitorEvent: a stream created in the content that a monitor watches.
package vexil.events {
    import vexil.net.NetStream;

    [index(326)]
    [API(672)]
    public class NetMonitorEvent extends Event {
        public static const NET_STREAM_CREATE:String = "netStreamCreate";

        private var m_netStream:NetStream;

        public function NetMonitorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, netStream:NetStream = null)
            = event_ctor(super(type, bubbles, cancelable), m_netStream = netStream);
        public function get netStream():NetStream = field_get(m_netStream);
        override public function clone():Event
            = event_clone(NetMonitorEvent, get type, get bubbles, get cancelable, get netStream);
        override public function toString():String
            = event_toString("NetMonitorEvent", "type", "bubbles", "cancelable", "eventPhase", "netStream");
    }
}
