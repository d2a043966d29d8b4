// TextLineMetrics: the measurements of one line of a text field, in pixels.
package vexil.text {
    public class TextLineMetrics {
        public var x:Number;
        public var width:Number;
        public var height:Number;
        public var ascent:Number;
        public var descent:Number;
        public var leading:Number;

        public function TextLineMetrics(x:Number, width:Number, height:Number, ascent:Number, descent:Number, leading:Number)
            = event_ctor(super(), x = x, width = width, height = height, ascent = ascent, descent = descent, leading = leading);
    }
}
