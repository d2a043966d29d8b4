// DateTimeNameContext: the contexts of month and weekday names.
package vexil.globalization {
    [Version("10.1")]
    public final class DateTimeNameContext {
        public static const FORMAT:String = "format";
        public static const STANDALONE:String = "standalone";
    }
}
