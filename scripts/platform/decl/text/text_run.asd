// TextRun: one run of a text field's text with the format that all its characters share.
package vexil.text {
    [ExcludeClass]
    public class TextRun {
        public var beginIndex:int;
        public var endIndex:int;
        public var textFormat:TextFormat;

        public function TextRun(beginIndex:int, endIndex:int, textFormat:TextFormat)
            = event_ctor(super(), beginIndex = beginIndex, endIndex = endIndex, textFormat = textFormat);
    }
}
