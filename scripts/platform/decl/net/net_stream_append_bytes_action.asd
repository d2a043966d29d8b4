// NetStreamAppendBytesAction: the actions of NetStream.appendBytesAction.
package vexil.net {
    public class NetStreamAppendBytesAction {
        public static const RESET_BEGIN:String = "resetBegin";
        public static const RESET_SEEK:String = "resetSeek";
        public static const END_SEQUENCE:String = "endSequence";
    }
}
