// ProgressEvent: the bytes loaded so far out of a total.
package vexil.events {
    public class ProgressEvent extends Event {
        public static const PROGRESS:String = "progress";
        public static const SOCKET_DATA:String = "socketData";
        [API(668)] public static const STANDARD_OUTPUT_DATA:String = "standardOutputData";
        [API(668)] public static const STANDARD_ERROR_DATA:String = "standardErrorData";
        [API(668)] public static const STANDARD_INPUT_PROGRESS:String = "standardInputProgress";

        private var m_bytesLoaded:Number;
        private var m_bytesTotal:Number;

        public function ProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, bytesLoaded:Number = 0, bytesTotal:Number = 0);
        override public function clone():Event;
        override public function toString():String;
        public function get bytesLoaded():Number;
        public function set bytesLoaded(value:Number):void;
        public function get bytesTotal():Number;
        public function set bytesTotal(value:Number):void;
    }
}
