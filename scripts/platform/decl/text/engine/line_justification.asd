// LineJustification: which lines of a paragraph a justifier spreads.
package vexil.text.engine {
    [Version("10")]
    public final class LineJustification {
        public static const UNJUSTIFIED:String = "unjustified";
        public static const ALL_BUT_LAST:String = "allButLast";
        public static const ALL_INCLUDING_LAST:String = "allIncludingLast";
        [API(674)]
        public static const ALL_BUT_MANDATORY_BREAK:String = "allButMandatoryBreak";
    }
}
