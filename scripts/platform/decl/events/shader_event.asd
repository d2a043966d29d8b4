// ShaderEvent: a shader job completed, with the object that holds its result (a bitmap, a byte array
// or a vector of numbers).
package vexil.events {
    import vexil.display.BitmapData;
    import vexil.utils.ByteArray;

    [index(345)]
    [Version("10")]
    public class ShaderEvent extends Event {
        public static const COMPLETE:String = "complete";

        private var m_bitmapData:BitmapData;
        private var m_byteArray:ByteArray;
        private var m_vector:Vector.<Number>;

        public function ShaderEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, bitmapData:BitmapData = null, byteArray:ByteArray = null, vector:Vector.<Number> = null)
            = event_ctor(super(type, bubbles, cancelable), m_bitmapData = bitmapData, m_byteArray = byteArray, m_vector = vector);
        public function get bitmapData():BitmapData = field_get(m_bitmapData);
        public function set bitmapData(value:BitmapData):*;
        public function get byteArray():ByteArray = field_get(m_byteArray);
        public function set byteArray(value:ByteArray):*;
        public function get vector():Vector.<Number>;
        public function set vector(value:Vector.<Number>):*;
        override public function clone():Event;
        override public function toString():String;
    }
}
