// A movie's subclasses of the platform's status events and dispatchers (a name-lookup event whose host
// setter counts its calls instead of storing, a dispatcher whose dispatchEvent counts its calls and throws)
// and two sampler callbacks: one that counts its calls and answers false, one that throws.
package probe {
    import vexil.events.DNSResolverEvent;
    import vexil.events.Event;
    import vexil.events.EventDispatcher;

    public class CountingResolverEvent extends DNSResolverEvent {
        public static var hostStores:int;
        public function CountingResolverEvent(type:String, host:String) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            pushfalse
            pushfalse
            getlocal2
            constructsuper 4
            returnvoid
        }
        override public function set host(value:String):void {
            getlex probe::CountingResolverEvent
            dup
            getproperty hostStores
            increment_i
            setproperty hostStores
            returnvoid
        }
    }
    public class RefusingSender extends EventDispatcher {
        public static var attempts:int;
        public function RefusingSender() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        override public function dispatchEvent(event:Event):Boolean {
            getlex probe::RefusingSender
            dup
            getproperty attempts
            increment_i
            setproperty attempts
            pushstring "refused"
            throw
        }
    }
    public class SamplerCallbacks {
        public static var calls:int;
        public static function answersFalse():Boolean {
            getlex probe::SamplerCallbacks
            dup
            getproperty calls
            increment_i
            setproperty calls
            pushfalse
            returnvalue
        }
        public static function boom():void {
            pushstring "boom"
            throw
        }
    }
}
