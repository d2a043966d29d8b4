// Script 15: ObjectEncoding: the encoding numbers and the dynamic property writer hook.
package vexil.net {
    function $init():void;
    [native(cls="ObjectEncodingClass", instance="ScriptObject")]
    [index(47)]
    public final class ObjectEncoding {
        public static const AMF0:uint = 0;
        public static const AMF3:uint = 3;
        public static const DEFAULT:uint = 3;
        public static native function get dynamicPropertyWriter():IDynamicPropertyWriter;
        public static native function set dynamicPropertyWriter(object:IDynamicPropertyWriter):void;
        public function ObjectEncoding();
        static function $cinit():void;
    }
}
