// NumberParseResult: the value and the index range that NumberFormatter's parse found.
package vexil.globalization {
    [native(cls="NumberParseResultClass", instance="NumberParseResultObject")]
    [index(260)]
    [Version("10.1")]
    public final class NumberParseResult {
        public function NumberParseResult(value:Number = NaN, startIndex:int = 2147483647, endIndex:int = 2147483647) = shell_ctor(ctor);
        private native function ctor(value:Number, startIndex:int, endIndex:int):void;
        public native function get value():Number;
        public native function get startIndex():int;
        public native function get endIndex():int;
    }
}
