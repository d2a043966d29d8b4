// NetworkInfo: the network-interface enumeration, which this platform does not offer: it reports
// itself unsupported and cannot be instantiated.
package vexil.net {
    import vexil.events.EventDispatcher;

    public class NetworkInfo extends EventDispatcher {
        public function NetworkInfo();
        public static function get isSupported():Boolean = inert(false);
        public static function get permissionStatus():String = inert("Denied");
        public static function get networkInfo():NetworkInfo = inert(null);
        public function findInterfaces():Vector.<NetworkInterface> = inert(null);
    }
}
