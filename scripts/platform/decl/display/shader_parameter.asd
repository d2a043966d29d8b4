package vexil.display {
    [native(cls="ShaderParameterClass", instance="ShaderParameterObject")]
    [Version("10")]
    public final dynamic class ShaderParameter {
        public native function get value():Array;
        public native function set value(v:Array):void;
        public native function get type():String;
        public native function get index():int;
    }
}
