// TabAlignment: the alignments of a tab stop.
package vexil.text.engine {
    [Version("10")]
    public final class TabAlignment {
        public static const START:String = "start";
        public static const CENTER:String = "center";
        public static const END:String = "end";
        public static const DECIMAL:String = "decimal";
    }
}
