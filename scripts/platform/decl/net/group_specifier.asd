// GroupSpecifier: builds the text that describes a peer-to-peer group. Each option is kept as its
// ready hexadecimal encoding (length, type, value) and the string joins them in a fixed order; only
// the digest, the random string and the content's file version are native.
package vexil.net {
    import vexil.utils.ByteArray;

    public class GroupSpecifier {
        private var m_routing:String;
        private var m_multicast:String;
        private var m_objectReplication:String;
        private var m_posting:String;
        private var m_publishAuthHash:String;
        private var m_postingAuthHash:String;
        private var m_ipMulticastAddresses:String;
        private var m_bootstrapPeers:String;
        private var m_openServerChannel:String;
        private var m_disablePeerToPeer:String;
        private var m_tag:String;
        private var m_unique:String;
        private var m_publishAuth:String;
        private var m_postingAuth:String;
        private var m_ipMulticastMemberUpdates:String;
        private var m_minGroupspecVersion:int;
        public function GroupSpecifier(name:String);
        public function get routingEnabled():Boolean;
        public function set routingEnabled(enabled:Boolean):void;
        public function get multicastEnabled():Boolean;
        public function set multicastEnabled(enabled:Boolean):void;
        public function get objectReplicationEnabled():Boolean;
        public function set objectReplicationEnabled(enabled:Boolean):void;
        public function get postingEnabled():Boolean;
        public function set postingEnabled(enabled:Boolean):void;
        public function get peerToPeerDisabled():Boolean;
        public function set peerToPeerDisabled(disable:Boolean):void;
        public function get ipMulticastMemberUpdatesEnabled():Boolean;
        public function set ipMulticastMemberUpdatesEnabled(enabled:Boolean):void;
        public function get serverChannelEnabled():Boolean;
        public function set serverChannelEnabled(enabled:Boolean):void;
        public function get minGroupspecVersion():int;
        public function set minGroupspecVersion(version:int):void;
        public function makeUnique():void;
        public function setPublishPassword(password:String = null, salt:String = null):void;
        public function setPostingPassword(password:String = null, salt:String = null):void;
        public function addBootstrapPeer(peerID:String):void;
        public function addIPMulticastAddress(address:String, port:* = null, source:String = null):void;
        public function groupspecWithAuthorizations():String;
        public function groupspecWithoutAuthorizations():String;
        public function authorizations():String;
        public function toString():String;
        public static function encodePostingAuthorization(password:String):String;
        public static function encodePublishAuthorization(password:String):String;
        public static function encodeIPMulticastAddressSpec(address:String, port:* = null, source:String = null):String;
        public static function encodeBootstrapPeerIDSpec(peerID:String):String;
        public static function get maxSupportedGroupspecVersion():int;
        private function clearIPMulticastAddresses():void;
        private function clearBootstrapPeers():void;
        private function groupspecExtras():String;
        private static function hexByte(byte:uint):String;
        private static function vlu(value:uint):String;
        private static function toOption(type:uint, value:String):String;
        private static function inet_ptohex4(address:String, port:* = null):String;
        private static function inet_ptohex6(address:String, port:* = null):String;
        private static function encodeIPMulticastAddress(address:String, port:*, source:String):String;
        private static function byteArrayToHex(bytes:ByteArray):String;
        private static function stringToBytes(s:String):ByteArray;
        private static function SHA256(bytes:ByteArray):String;
        private static function SaltedSHA256(salt:String, bytes:ByteArray):String;
        private static native function calcSHA256Digest(data:ByteArray):String;
        private static native function GetCryptoRandomString(length:uint):String;
        private native function get swfVersion():int;
    }
}
