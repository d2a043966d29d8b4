// A movie's event classes over the platform's: one that inherits clone and toString (with two fields
// for formatToString to read), one whose clone
// hands back whatever its static copy holds, one whose formatToString answers its arguments, a dispatcher
// subclass, and a listener that records what it was given and registers itself from the movie's code (a
// registration needs the code context of the movie that makes it), with one that throws.
package probe {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;

    public class PlainEvent extends Event {
        public var label:String;
        public var value:*;
        public function PlainEvent(type:String, bubbles:Boolean = false) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            constructsuper 2
            returnvoid
        }
    }
    public class CopyingEvent extends Event {
        public static var copy:Event;
        public static var clones:int;
        public function CopyingEvent(type:String) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            constructsuper 1
            returnvoid
        }
        override public function clone():Event {
            getlex probe::CopyingEvent
            dup
            getproperty clones
            increment_i
            setproperty clones
            getlex probe::CopyingEvent
            getproperty copy
            returnvalue
        }
    }
    public class FormatEvent extends Event {
        public function FormatEvent(type:String) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            constructsuper 1
            returnvoid
        }
        override public function formatToString(className:String, ...names):String {
            getlocal1
            pushstring "/"
            add
            getlocal2
            getproperty length
            add
            returnvalue
        }
    }
    public class Sender extends EventDispatcher {
        public function Sender() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
    public class Recorder {
        public static var last:Event;
        public static var lastTarget:Object;
        public static var count:int;
        public static function record(event:Event):void {
            getlocal0
            getlocal1
            setproperty last
            getlocal0
            getlocal1
            getproperty target
            setproperty lastTarget
            getlocal0
            getlocal0
            getproperty count
            increment_i
            setproperty count
            returnvoid
        }
        public static function listen(d:EventDispatcher, type:String):void {
            getlocal1
            getlocal2
            getlocal0
            getproperty record
            callpropvoid addEventListener, 2
            returnvoid
        }
        public static function fail(event:Event):void {
            findpropstrict Error
            pushstring "listener failed"
            pushshort 9
            constructprop Error, 2
            throw
        }
        // fail at a higher priority than record, which then runs after it.
        public static function listenFailing(d:EventDispatcher, type:String):void {
            getlocal1
            getlocal2
            getlocal0
            getproperty fail
            pushfalse
            pushbyte 1
            callpropvoid addEventListener, 4
            returnvoid
        }
    }
}
