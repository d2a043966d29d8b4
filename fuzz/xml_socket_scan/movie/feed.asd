// A Socket whose received bytes are the class's pending ByteArray, and a collector of "data" texts.
package fuzz {
    import vexil.events.DataEvent;
    import vexil.events.EventDispatcher;
    import vexil.net.Socket;
    import vexil.utils.ByteArray;

    public class FeedSocket extends Socket {
        public static var pending:ByteArray;
        public function FeedSocket() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        override public function get bytesAvailable():uint {
            getlex fuzz::FeedSocket
            getproperty pending
            getproperty bytesAvailable
            returnvalue
        }
        override public function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
            getlex fuzz::FeedSocket
            getproperty pending
            getlocal1
            getlocal2
            getlocal3
            callpropvoid readBytes, 3
            returnvoid
        }
    }
    public class Collector {
        public static var messages:Array;
        public static function record(e:DataEvent):void {
            getlex fuzz::Collector
            getproperty messages
            getlocal1
            getproperty data
            callpropvoid push, 1
            returnvoid
        }
        public static function listen(d:EventDispatcher):void {
            getlocal1
            pushstring "data"
            getlocal0
            getproperty record
            callpropvoid addEventListener, 2
            returnvoid
        }
    }
}
