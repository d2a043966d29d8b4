// DNSResolver: DNS lookups, which this platform does not offer: it reports itself unsupported and
// every lookup ends in an "error" event with id 2014.
package vexil.net.dns {
    import vexil.events.EventDispatcher;

    public class DNSResolver extends EventDispatcher {
        public static function get isSupported():Boolean;
        public function lookup(host:String, recordType:Class):void;
    }
}
