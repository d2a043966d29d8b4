// NetGroupReplicationStrategy: the order in which a group member fetches replicated objects.
package vexil.net {
    public class NetGroupReplicationStrategy {
        public static const RAREST_FIRST:String = "rarestFirst";
        public static const LOWEST_FIRST:String = "lowestFirst";
    }
}
