// A shader run over a target outside the display list. The constructor assigns a shader given to it, a
// target that converts to true, and always the width and the height.
package vexil.display {
    import vexil.events.EventDispatcher;

    [native(cls="ShaderJobClass", instance="ShaderJobObject")]
    [Version("10")]
    [Event(name="complete", type="vexil.events.ShaderEvent")]
    public class ShaderJob extends EventDispatcher {
        public function ShaderJob(shader:Shader = null, target:Object = null, width:int = 0, height:int = 0)
            = assign_ctor(if shader, if target, width, height);
        public native function start(waitForCompletion:Boolean = false):void;
        public native function cancel():void;
        public native function get shader():Shader;
        public native function set shader(s:Shader):void;
        public native function get target():Object;
        public native function set target(s:Object):void;
        public native function get width():int;
        public native function set width(v:int):void;
        public native function get height():int;
        public native function set height(v:int):void;
        public native function get progress():Number;
    }
}
