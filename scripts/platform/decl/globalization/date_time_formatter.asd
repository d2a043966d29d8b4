// DateTimeFormatter: locale-aware date and time formatting. format and formatUTC forward to the
// native implementation with the time-zone flag (false: local time, true: UTC).
package vexil.globalization {
    [native(cls="DateTimeFormatterClass", instance="DateTimeFormatterObject")]
    [Version("10.1")]
    public final class DateTimeFormatter {
        public function DateTimeFormatter(requestedLocaleIDName:String, dateStyle:String = "long", timeStyle:String = "long") = shell_ctor(ctor);
        private native function ctor(requestedLocaleIDName:String, dateStyle:String, timeStyle:String):void;
        public native function setDateTimeStyles(dateStyle:String, timeStyle:String):void;
        public native function getTimeStyle():String;
        public native function getDateStyle():String;
        public native function get lastOperationStatus():String;
        public native function get requestedLocaleIDName():String;
        public native function get actualLocaleIDName():String;
        public function format(dateTime:Date):String = forward(formatImplementation, false);
        public function formatUTC(dateTime:Date):String = forward(formatImplementation, true);
        private native function formatImplementation(dateTime:Date, utc:Boolean):String;
        public native function getMonthNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String>;
        public native function getWeekdayNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String>;
        public native function getFirstWeekday():int;
        public native function getDateTimePattern():String;
        public native function setDateTimePattern(pattern:String):void;
        public static native function getAvailableLocaleIDNames():Vector.<String>;
    }
}
