// NetStreamPlayOptions: the arguments of NetStream.play2 and preloadEmbeddedData.
package vexil.net {
    import vexil.events.EventDispatcher;

    [native(instance="NetStreamPlayOptionsObject")]
    public dynamic class NetStreamPlayOptions extends EventDispatcher {
        public var streamName:String;
        public var oldStreamName:String;
        public var start:Number = -2;
        public var len:Number = -1;
        public var offset:Number = -1;
        public var transition:String;
        public function NetStreamPlayOptions();
    }
}
