// NetFilterEvent: the header and data of a message passing through a stream filter.
package vexil.events {
    import vexil.utils.ByteArray;

    [ExcludeClass]
    public class NetFilterEvent extends Event {
        public var header:ByteArray;
        public var data:ByteArray;

        public function NetFilterEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, header:ByteArray = null, data:ByteArray = null);
        override public function clone():Event;
        override public function toString():String;
    }
}
