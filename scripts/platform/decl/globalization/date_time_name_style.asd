// DateTimeNameStyle: the lengths of month and weekday names.
package vexil.globalization {
    [Version("10.1")]
    public final class DateTimeNameStyle {
        public static const FULL:String = "full";
        public static const LONG_ABBREVIATION:String = "longAbbreviation";
        public static const SHORT_ABBREVIATION:String = "shortAbbreviation";
    }
}
