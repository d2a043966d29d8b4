// Script 20: the dynamic property output a dynamic property writer receives: it writes name/value pairs
// into the object encoder that called the writer, during that call only.
package vexil.net {
    function $init():void;
    [native(cls="ClassClosure", instance="DynamicPropertyOutputObject")]
    [index(56)]
    internal final class DynamicPropertyOutput implements IDynamicPropertyOutput {
        public function DynamicPropertyOutput();
        public native function writeDynamicProperty(name:String, value:*):void;
        static function $cinit():void;
    }
}
