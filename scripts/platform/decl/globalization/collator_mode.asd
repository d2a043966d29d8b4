// CollatorMode: the modes of a Collator.
package vexil.globalization {
    [Version("10.1")]
    public final class CollatorMode {
        public static const SORTING:String = "sorting";
        public static const MATCHING:String = "matching";
    }
}
