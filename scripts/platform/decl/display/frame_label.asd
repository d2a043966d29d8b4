// A label of a timeline frame; the native keeps the name and the frame number handed to ctor.
package vexil.display {
    import vexil.events.EventDispatcher;

    [native(cls="FrameLabelClass", instance="FrameLabelObject")]
    [index(420)]
    [Event(name="frameLabel", type="vexil.events.Event")]
    public final class FrameLabel extends EventDispatcher {
        public function FrameLabel(name:String, frame:int) = shell_ctor(ctor);

        private native function ctor(name:String, frame:int):void;
        public native function get name():String;
        public native function get frame():int;
    }
}
