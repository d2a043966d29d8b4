// NetMonitor: reports the NetStream objects of its player.
package vexil.net {
    import vexil.events.EventDispatcher;

    [native(instance="NetMonitorObject")]
    [Event(name="netStreamCreate", type="vexil.events.NetMonitorEvent")]
    public class NetMonitor extends EventDispatcher {
        public native function listStreams():Vector.<NetStream>;
    }
}
