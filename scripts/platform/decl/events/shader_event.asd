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
        public function set bitmapData(value:BitmapData):* = field_set(m_bitmapData);
        public function get byteArray():ByteArray = field_get(m_byteArray);
        public function set byteArray(value:ByteArray):* = field_set(m_byteArray);
        public function get vector():Vector.<Number> = field_get(m_vector);
        public function set vector(value:Vector.<Number>):* = field_set(m_vector);
        override public function clone():Event
            = event_clone(ShaderEvent, get type, get bubbles, get cancelable, get bitmapData, get byteArray,
                get vector);
        override public function toString():String
            = event_toString("ShaderEvent", "type", "bubbles", "cancelable", "eventPhase", "bitmapData", "byteArray",
                "vector");
    }
}
