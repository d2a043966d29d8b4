// CurrencyParseResult: the value and currency text that CurrencyFormatter's parse found.
package vexil.globalization {
    [native(cls="CurrencyParseResultClass", instance="CurrencyParseResultObject")]
    [index(251)]
    [Version("10.1")]
    public final class CurrencyParseResult {
        public function CurrencyParseResult(value:Number = NaN, symbol:String = "") = shell_ctor(ctor);
        private native function ctor(value:Number, symbol:String):void;
        public native function get value():Number;
        public native function get currencyString():String;
    }
}
