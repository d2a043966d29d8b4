// DNSResolver: DNS lookups, which this platform does not offer: it reports itself unsupported and
// every lookup ends in an "error" event with id 2014.
package vexil.net.dns {
    import vexil.events.EventDispatcher;

    uses name vexil.events.ErrorEvent;

    public class DNSResolver extends EventDispatcher {
        public function DNSResolver() = base_ctor(null);
        public static function get isSupported():Boolean = inert(false);
        public function lookup(host:String, recordType:Class):void;
    }
}
