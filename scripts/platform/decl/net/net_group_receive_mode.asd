// NetGroupReceiveMode: how a group member receives routed messages.
package vexil.net {
    public class NetGroupReceiveMode {
        public static const EXACT:String = "exact";
        public static const NEAREST:String = "nearest";
    }
}
