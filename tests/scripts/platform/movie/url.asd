// A movie's URL loader: constructed from the movie's code, so the listeners its constructor adds to its
// stream have the movie's code context.
package probe {
    import vexil.net.URLLoader;
    import vexil.net.URLRequest;

    public class MovieLoader extends URLLoader {
        public function MovieLoader(request:URLRequest = null) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            constructsuper 1
            returnvoid
        }
    }
}
// A progress event whose counts are the class's two statics; its copy for a second dispatch (counted) is a
// plain Event of the same type.
package probe {
    import vexil.events.Event;
    import vexil.events.ProgressEvent;

    public class FixedProgress extends ProgressEvent {
        public static var loaded:Number;
        public static var total:Number;
        public static var clones:int;
        public function FixedProgress() {
            getlocal0
            pushscope
            getlocal0
            pushstring "progress"
            constructsuper 1
            returnvoid
        }
        override public function get bytesLoaded():Number {
            getlex probe::FixedProgress
            getproperty loaded
            returnvalue
        }
        override public function get bytesTotal():Number {
            getlex probe::FixedProgress
            getproperty total
            returnvalue
        }
        override public function clone():Event {
            getlex probe::FixedProgress
            dup
            getproperty clones
            increment_i
            setproperty clones
            findpropstrict vexil.events::Event
            pushstring "progress"
            constructprop vexil.events::Event, 1
            returnvalue
        }
    }
}
// A movie's own icon over the abstract InteractiveIcon, and one over Icon.
package probe {
    import vexil.desktop.Icon;
    import vexil.desktop.InteractiveIcon;

    public class PlainIcon extends InteractiveIcon {
        public function PlainIcon() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
    public class PictureIcon extends Icon {
        public function PictureIcon() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
