// A shader built from shader bytecode; its data lives in the native object. The constructor assigns a
// byte array given to it to byteCode, whose setter makes a new ShaderData of it; byteCode cannot be read.
package vexil.display {
    import vexil.utils.ByteArray;

    [native(cls="ShaderClass", instance="ShaderObject")]
    [Version("10")]
    public class Shader {
        public function Shader(byteCode:ByteArray = null) = assign_ctor(if byteCode);
        public function set byteCode(code:ByteArray):void;
        public native function get data():ShaderData;
        public native function set data(p:ShaderData):void;
        public native function get precisionHint():String;
        public native function set precisionHint(p:String):void;
    }
}
