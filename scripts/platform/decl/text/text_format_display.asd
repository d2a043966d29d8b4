// TextFormatDisplay: whether a text format's run is laid out inline or as a block.
package vexil.text {
    [ExcludeClass]
    public final class TextFormatDisplay {
        public static const INLINE:String = "inline";
        public static const BLOCK:String = "block";
    }
}
