// The parameters and inputs of a shader, as dynamic properties that the native side puts on it.
package vexil.display {
    import vexil.utils.ByteArray;

    [native(cls="ShaderDataClass", instance="ShaderDataObject")]
    [Version("10")]
    public final dynamic class ShaderData {
        public function ShaderData(byteCode:ByteArray) = shell_ctor(_setByteCode);
        private native function _setByteCode(byteCode:ByteArray):void;
    }
}
