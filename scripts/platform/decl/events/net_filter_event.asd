// NetFilterEvent: the header and data of a message passing through a stream filter.
package vexil.events {
    import vexil.utils.ByteArray;

    [ExcludeClass]
    public class NetFilterEvent extends Event {
        public var header:ByteArray;
        public var data:ByteArray;

        public function NetFilterEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, header:ByteArray = null, data:ByteArray = null)
            = event_ctor(super(type, bubbles, cancelable), header = header, data = data);
        override public function clone():Event
            = event_clone(NetFilterEvent, get type, get bubbles, get cancelable, header, data);
        override public function toString():String
            = event_toString("NetTransformEvent", "type", "bubbles", "cancelable", "eventPhase", "header", "data");
    }
}
