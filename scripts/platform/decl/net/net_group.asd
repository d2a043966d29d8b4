// NetGroup: a peer-to-peer group opened on a NetConnection; the compiled members pass each operation
// to the generic invoke native with one of the command numbers below.
package vexil.net {
    import vexil.events.EventDispatcher;

    uses name vexil.events.NetStatusEvent;

    [native(cls="NetGroupClass", instance="NetGroupObject")]
    [Event(name="netStatus", type="vexil.events.NetStatusEvent")]
    public class NetGroup extends EventDispatcher {
        private static const kClose:uint = 0;
        private static const kPost:uint = 344;
        private static const kSendToNearest:uint = 345;
        private static const kSendToNeighbor:uint = 346;
        private static const kGetReceiveMode:uint = 347;
        private static const kSetReceiveMode:uint = 348;
        private static const kGetEstimatedMemberCount:uint = 349;
        private static const kGetNeighborCount:uint = 350;
        private static const kGetLocalCoverageFrom:uint = 353;
        private static const kGetLocalCoverageTo:uint = 354;
        private static const kGetReplicationStrategy:uint = 355;
        private static const kSetReplicationStrategy:uint = 356;
        private static const kUpdateHaveBlocks:uint = 357;
        private static const kUpdateWantBlocks:uint = 358;
        private static const kWriteRequestedBlock:uint = 359;
        private static const kDenyRequestedBlock:uint = 360;
        private static const kAddNeighbor:uint = 361;
        private static const kAddMemberHint:uint = 362;
        public function NetGroup(connection:NetConnection, groupspec:String);
        private native function ctor(connection:NetConnection, groupspec:String):void;
        private native function invoke(index:uint, ...args):*;
        public native function get info():NetGroupInfo;
        public native function convertPeerIDToGroupAddress(peerID:String):String;
        public native function get localCoverageFrom():String;
        public native function get localCoverageTo():String;
        public function close():void = invoke_forward(invoke, kClose);
        public function post(message:Object):String = invoke_forward(invoke, kPost);
        public function sendToNearest(message:Object, groupAddress:String):String;
        public function sendToNeighbor(message:Object, sendMode:String):String = invoke_forward(invoke, kSendToNeighbor);
        public function sendToAllNeighbors(message:Object):String;
        public function addNeighbor(peerID:String):Boolean = invoke_forward(invoke, kAddNeighbor, Boolean);
        public function addMemberHint(peerID:String):Boolean = invoke_forward(invoke, kAddMemberHint, Boolean);
        public function get receiveMode():String = invoke_forward(invoke, kGetReceiveMode);
        public function set receiveMode(mode:String):void = invoke_forward(invoke, kSetReceiveMode);
        public function get replicationStrategy():String = invoke_forward(invoke, kGetReplicationStrategy);
        public function set replicationStrategy(s:String):void = invoke_forward(invoke, kSetReplicationStrategy);
        public function get estimatedMemberCount():Number = invoke_forward(invoke, kGetEstimatedMemberCount);
        public function get neighborCount():Number = invoke_forward(invoke, kGetNeighborCount);
        public function addHaveObjects(startIndex:Number, endIndex:Number):void;
        public function removeHaveObjects(startIndex:Number, endIndex:Number):void;
        public function addWantObjects(startIndex:Number, endIndex:Number):void;
        public function removeWantObjects(startIndex:Number, endIndex:Number):void;
        public function writeRequestedObject(requestID:int, object:Object):void = invoke_forward(invoke, kWriteRequestedBlock);
        public function denyRequestedObject(requestID:int):void = invoke_forward(invoke, kDenyRequestedBlock);
        private function onStatus(info:*):void;
    }
}
