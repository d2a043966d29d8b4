// TextExtent: the measured extent of a text and of the field that holds it.
package vexil.text {
    public class TextExtent {
        public var width:Number;
        public var height:Number;
        public var textFieldWidth:Number;
        public var textFieldHeight:Number;
        public var ascent:Number;
        public var descent:Number;

        public function TextExtent(width:Number, height:Number, textFieldWidth:Number, textFieldHeight:Number, ascent:Number, descent:Number)
            = event_ctor(super(), width = width, height = height, textFieldWidth = textFieldWidth,
                         textFieldHeight = textFieldHeight, ascent = ascent, descent = descent);
    }
}
