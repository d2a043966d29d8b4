// LocalConnection: present for script compatibility and connected to nothing; it keeps the properties
// a script sets (the client) in a property bag and ignores every operation.
package vexil.net {
    import vexil.events.EventDispatcher;

    [native(instance="LocalConnectionObject")]
    public class LocalConnection extends EventDispatcher {
        private var stubProperties:Object;
        public function LocalConnection();
        private function initStubProperties():void;
        private function setStubProperty(name:String, value:*):void;
        private function getStubProperty(name:String):*;
        public function get client():Object;
        public function set client(client:Object):void;
        public function connect(connectionName:String):void = empty();
        public function close():void = empty();
        public function send(connectionName:String, methodName:String, ...arguments):void = empty();
        public function allowDomain(...domains):void = empty();
        public function allowInsecureDomain(...domains):void = empty();
        public function get domain():String = inert(null);
        public function get isPerUser():Boolean = inert(false);
        public function set isPerUser(newValue:Boolean):void = empty();
        public static function get isSupported():Boolean = inert(false);
    }
}
