// OutputProgressEvent: the bytes still to be written by an asynchronous output out of a total.
package vexil.events {
    [API(661)]
    public class OutputProgressEvent extends Event {
        public static const OUTPUT_PROGRESS:String = "outputProgress";

        private var m_bytesPending:Number;
        private var m_bytesTotal:Number;

        public function OutputProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, bytesPending:Number = 0, bytesTotal:Number = 0);
        public function get bytesPending():Number;
        public function set bytesPending(value:Number):void;
        public function get bytesTotal():Number;
        public function set bytesTotal(value:Number):void;
        override public function clone():Event;
        override public function toString():String;
    }
}
