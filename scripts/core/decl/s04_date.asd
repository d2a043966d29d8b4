// Script 4: Date. The class builds its instances itself (a DateObject holding one time value); the
// script half passes everything on to the natives.
package {
    [native(cls="DateClass", instance="DateObject", construct="override")]
    [index(33)]
    public dynamic class Date {
        public static const length:int = 7;
        public static native function parse(s:*):Number;
        public static native function UTC(year:*, month:*, date:* = 1, hours:* = 0, minutes:* = 0, seconds:* = 0, ms:* = 0, ...rest):Number;

        public function Date(year:* = undefined, month:* = undefined, date:* = undefined, hours:* = undefined, minutes:* = undefined, seconds:* = undefined, ms:* = undefined);

        AS3 native function valueOf():Number;
        private native function _toString(index:int):String;
        private native function _setTime(value:Number):Number;
        private native function _get(index:int):Number;

        AS3 function setTime(t:* = undefined):Number;

        AS3 function toString():String;
        AS3 function toDateString():String;
        AS3 function toTimeString():String;
        AS3 function toLocaleString():String;
        AS3 function toLocaleDateString():String;
        AS3 function toLocaleTimeString():String;
        AS3 function toUTCString():String;

        AS3 native function getUTCFullYear():Number;
        AS3 native function getUTCMonth():Number;
        AS3 native function getUTCDate():Number;
        AS3 native function getUTCDay():Number;
        AS3 native function getUTCHours():Number;
        AS3 native function getUTCMinutes():Number;
        AS3 native function getUTCSeconds():Number;
        AS3 native function getUTCMilliseconds():Number;
        AS3 native function getFullYear():Number;
        AS3 native function getMonth():Number;
        AS3 native function getDate():Number;
        AS3 native function getDay():Number;
        AS3 native function getHours():Number;
        AS3 native function getMinutes():Number;
        AS3 native function getSeconds():Number;
        AS3 native function getMilliseconds():Number;
        AS3 native function getTimezoneOffset():Number;
        AS3 native function getTime():Number;

        private native function _setFullYear(...rest):Number;
        private native function _setMonth(...rest):Number;
        private native function _setDate(...rest):Number;
        private native function _setHours(...rest):Number;
        private native function _setMinutes(...rest):Number;
        private native function _setSeconds(...rest):Number;
        private native function _setMilliseconds(...rest):Number;
        private native function _setUTCFullYear(...rest):Number;
        private native function _setUTCMonth(...rest):Number;
        private native function _setUTCDate(...rest):Number;
        private native function _setUTCHours(...rest):Number;
        private native function _setUTCMinutes(...rest):Number;
        private native function _setUTCSeconds(...rest):Number;
        private native function _setUTCMilliseconds(...rest):Number;

        [arguments]
        AS3 function setFullYear(year:* = undefined, month:* = undefined, date:* = undefined):Number;
        [arguments]
        AS3 function setMonth(month:* = undefined, date:* = undefined):Number;
        [arguments]
        AS3 function setDate(date:* = undefined):Number;
        [arguments]
        AS3 function setHours(hours:* = undefined, minutes:* = undefined, seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        AS3 function setMinutes(minutes:* = undefined, seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        AS3 function setSeconds(seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        AS3 function setMilliseconds(milliseconds:* = undefined):Number;
        [arguments]
        AS3 function setUTCFullYear(year:* = undefined, month:* = undefined, date:* = undefined):Number;
        [arguments]
        AS3 function setUTCMonth(month:* = undefined, date:* = undefined):Number;
        [arguments]
        AS3 function setUTCDate(date:* = undefined):Number;
        [arguments]
        AS3 function setUTCHours(hours:* = undefined, minutes:* = undefined, seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        AS3 function setUTCMinutes(minutes:* = undefined, seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        AS3 function setUTCSeconds(seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        AS3 function setUTCMilliseconds(milliseconds:* = undefined):Number;

        public function get fullYear():Number;
        public function set fullYear(value:Number):void;
        public function get month():Number;
        public function set month(value:Number):void;
        public function get date():Number;
        public function set date(value:Number):void;
        public function get hours():Number;
        public function set hours(value:Number):void;
        public function get minutes():Number;
        public function set minutes(value:Number):void;
        public function get seconds():Number;
        public function set seconds(value:Number):void;
        public function get milliseconds():Number;
        public function set milliseconds(value:Number):void;
        public function get fullYearUTC():Number;
        public function set fullYearUTC(value:Number):void;
        public function get monthUTC():Number;
        public function set monthUTC(value:Number):void;
        public function get dateUTC():Number;
        public function set dateUTC(value:Number):void;
        public function get hoursUTC():Number;
        public function set hoursUTC(value:Number):void;
        public function get minutesUTC():Number;
        public function set minutesUTC(value:Number):void;
        public function get secondsUTC():Number;
        public function set secondsUTC(value:Number):void;
        public function get millisecondsUTC():Number;
        public function set millisecondsUTC(value:Number):void;
        public function get time():Number;
        public function set time(value:Number):void;
        public function get timezoneOffset():Number;
        public function get day():Number;
        public function get dayUTC():Number;

        static function $cinit():void;

        // The functions the class initialiser puts on the prototype, in its order.
        closure function setTime(t:* = undefined):Number;
        closure function valueOf():*;
        closure function toString():String;
        closure function toDateString():String;
        closure function toTimeString():String;
        closure function toLocaleString():String;
        closure function toLocaleDateString():String;
        closure function toLocaleTimeString():String;
        closure function toUTCString():String;
        closure function toJSON(k:String):*;
        closure function getUTCFullYear():Number;
        closure function getUTCMonth():Number;
        closure function getUTCDate():Number;
        closure function getUTCDay():Number;
        closure function getUTCHours():Number;
        closure function getUTCMinutes():Number;
        closure function getUTCSeconds():Number;
        closure function getUTCMilliseconds():Number;
        closure function getFullYear():Number;
        closure function getMonth():Number;
        closure function getDate():Number;
        closure function getDay():Number;
        closure function getHours():Number;
        closure function getMinutes():Number;
        closure function getSeconds():Number;
        closure function getMilliseconds():Number;
        closure function getTimezoneOffset():Number;
        closure function getTime():Number;
        [arguments]
        closure function setFullYear(year:* = undefined, month:* = undefined, date:* = undefined):Number;
        [arguments]
        closure function setMonth(month:* = undefined, date:* = undefined):Number;
        [arguments]
        closure function setDate(date:* = undefined):Number;
        [arguments]
        closure function setHours(hours:* = undefined, minutes:* = undefined, seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        closure function setMinutes(minutes:* = undefined, seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        closure function setSeconds(seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        closure function setMilliseconds(milliseconds:* = undefined):Number;
        [arguments]
        closure function setUTCFullYear(year:* = undefined, month:* = undefined, date:* = undefined):Number;
        [arguments]
        closure function setUTCMonth(month:* = undefined, date:* = undefined):Number;
        [arguments]
        closure function setUTCDate(date:* = undefined):Number;
        [arguments]
        closure function setUTCHours(hours:* = undefined, minutes:* = undefined, seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        closure function setUTCMinutes(minutes:* = undefined, seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        closure function setUTCSeconds(seconds:* = undefined, milliseconds:* = undefined):Number;
        [arguments]
        closure function setUTCMilliseconds(milliseconds:* = undefined):Number;
    }
    function $init():void;
}
