// A movie's pointer-event probe: a transform gesture whose velocity and rotation getters answer values
// of their own.
package probe {
    import vexil.events.TransformGestureEvent;

    public class SteadyGesture extends TransformGestureEvent {
        public function SteadyGesture(type:String, scaleX:Number, rotation:Number, velocity:Number) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            pushtrue
            pushfalse
            pushnull
            pushbyte 0
            pushbyte 0
            getlocal2
            pushdouble 1
            getlocal3
            pushbyte 0
            pushbyte 0
            pushfalse
            pushfalse
            pushfalse
            pushfalse
            pushfalse
            getlocal 4
            constructsuper 17
            returnvoid
        }
        override public function get velocity():Number {
            pushdouble 70
            returnvalue
        }
        override public function get rotation():Number {
            pushdouble 90
            returnvalue
        }
    }
}
