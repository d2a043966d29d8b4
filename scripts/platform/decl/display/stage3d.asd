// A layer of the stage for hardware 3D rendering; the stage's stage3Ds hands out the instances.
package vexil.display {
    import vexil.events.EventDispatcher;
    import vexil.display3D.Context3D;

    [native(cls="Stage3DClass", instance="Stage3DObject", construct="native")]
    [API(674)]
    [Event(name="error", type="vexil.events.ErrorEvent")]
    [Event(name="context3DCreate", type="vexil.events.Event")]
    public class Stage3D extends EventDispatcher {
        public native function get context3D():Context3D;
        public native function requestContext3D(context3DRenderMode:String = "auto", profile:String = "baseline"):void;
        [API(692)]
        public native function requestContext3DMatchingProfiles(profiles:Vector.<String>):void;
        public native function get x():Number;
        public native function set x(value:Number):void;
        public native function get y():Number;
        public native function set y(value:Number):void;
        public native function get visible():Boolean;
        public native function set visible(value:Boolean):void;
    }
}
