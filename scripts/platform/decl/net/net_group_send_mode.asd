// NetGroupSendMode: the directions of NetGroup.sendToNeighbor.
package vexil.net {
    public class NetGroupSendMode {
        public static const NEXT_INCREASING:String = "nextIncreasing";
        public static const NEXT_DECREASING:String = "nextDecreasing";
    }
}
