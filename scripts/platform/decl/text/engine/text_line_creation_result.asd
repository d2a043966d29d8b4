// TextLineCreationResult: the outcomes of the last line creation of a text block.
package vexil.text.engine {
    [Version("10")]
    public final class TextLineCreationResult {
        public static const SUCCESS:String = "success";
        public static const EMERGENCY:String = "emergency";
        public static const COMPLETE:String = "complete";
        public static const INSUFFICIENT_WIDTH:String = "insufficientWidth";
    }
}
