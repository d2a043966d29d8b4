// Twins of the platform library's compiled event members, as a movie's bytecode that the interpreter runs:
// Event's and EventDispatcher's constructors, Event's clone and EventDispatcher's dispatchEvent, and the
// MouseEvent and TouchEvent constructors. Each body does what the compiled member does, in its order, and
// reaches the same natives: a subclass cannot call the library's private natives, so the twins declare
// their own compiled members of the same signatures, each a one-line C++ call of the library's native
// (events_bench.cpp). The twins extend Event and EventDispatcher only so that their instances are the
// natives' objects; their constructors do not run the library's (that is the work they stand in for), and
// the twin pointer events keep their own fields. Listen registers a listener from the movie's code, so
// that the registration has the movie's code context.
package bench {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.events.IEventDispatcher;
    import vexil.display.InteractiveObject;
    import vexil.utils.ByteArray;

    public class TwinEvent extends Event {
        public function TwinEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            callpropvoid private("bench:TwinEvent")::ctor, 3
            returnvoid
        }
        private function ctor(type:String, bubbles:Boolean, cancelable:Boolean):void;
        override public function clone():Event {
            getlocal0
            pushscope
            getlex bench::TwinEvent
            getlocal0
            getproperty type
            getlocal0
            getproperty bubbles
            getlocal0
            getproperty cancelable
            construct 3
            coerce vexil.events::Event
            returnvalue
        }
    }
    public class TwinDispatcher extends EventDispatcher {
        public function TwinDispatcher(target:IEventDispatcher = null) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            callpropvoid private("bench:TwinDispatcher")::ctor, 1
            returnvoid
        }
        private function ctor(target:IEventDispatcher):void;
        override public function dispatchEvent(event:Event):Boolean {
            getlocal0
            pushscope
            getlocal1
            getproperty target
            iffalse send
            getlocal1
            callproperty clone, 0
            coerce vexil.events::Event
            setlocal1
        send:
            getlocal0
            getlocal1
            callproperty private("bench:TwinDispatcher")::dispatchEventFunction, 1
            returnvalue
        }
        private function dispatchEventFunction(event:Event):Boolean;
    }
    public class TwinMouseEvent extends TwinEvent {
        private var m_relatedObject:InteractiveObject;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_buttonDown:Boolean;
        private var m_delta:int;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_clickCount:int;
        public function TwinMouseEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, localX:Number = undefined, localY:Number = undefined, relatedObject:InteractiveObject = null, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, buttonDown:Boolean = false, delta:int = 0, commandKey:Boolean = false, controlKey:Boolean = false, clickCount:int = 0) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            constructsuper 3
            getlocal0
            getlocal 4
            setproperty localX
            getlocal0
            getlocal 5
            setproperty localY
            getlocal0
            getlocal 6
            setproperty private("bench:TwinMouseEvent")::m_relatedObject
            getlocal0
            getlocal 7
            setproperty private("bench:TwinMouseEvent")::m_ctrlKey
            getlocal0
            getlocal 8
            setproperty private("bench:TwinMouseEvent")::m_altKey
            getlocal0
            getlocal 9
            setproperty private("bench:TwinMouseEvent")::m_shiftKey
            getlocal0
            getlocal 10
            setproperty private("bench:TwinMouseEvent")::m_buttonDown
            getlocal0
            getlocal 11
            setproperty private("bench:TwinMouseEvent")::m_delta
            getlocal0
            getlocal 12
            setproperty private("bench:TwinMouseEvent")::m_commandKey
            getlocal0
            getlocal 13
            setproperty private("bench:TwinMouseEvent")::m_controlKey
            getlocal0
            getlocal 14
            setproperty private("bench:TwinMouseEvent")::m_clickCount
            returnvoid
        }
        public function set localX(value:Number):void;
        public function set localY(value:Number):void;
    }
    public class TwinTouchEvent extends TwinEvent {
        private var m_touchPointID:int;
        private var m_isPrimaryTouchPoint:Boolean;
        private var m_sizeY:Number;
        private var m_sizeX:Number;
        private var m_pressure:Number;
        private var m_relatedObject:InteractiveObject;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_timestamp:Number;
        private var m_touchIntent:String;
        private var m_isTouchPointCanceled:Boolean;
        public function TwinTouchEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, touchPointID:int = 0, isPrimaryTouchPoint:Boolean = false, localX:Number = NaN, localY:Number = NaN, sizeX:Number = NaN, sizeY:Number = NaN, pressure:Number = NaN, relatedObject:InteractiveObject = null, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false, controlKey:Boolean = false, timestamp:Number = NaN, touchIntent:String = "unknown", samples:ByteArray = null, isTouchPointCanceled:Boolean = false) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            constructsuper 3
            getlocal0
            getlocal 4
            setproperty private("bench:TwinTouchEvent")::m_touchPointID
            getlocal0
            getlocal 5
            setproperty private("bench:TwinTouchEvent")::m_isPrimaryTouchPoint
            getlocal0
            getlocal 6
            setproperty localX
            getlocal0
            getlocal 7
            setproperty localY
            getlocal0
            getlocal 8
            setproperty private("bench:TwinTouchEvent")::m_sizeX
            getlocal0
            getlocal 9
            setproperty private("bench:TwinTouchEvent")::m_sizeY
            getlocal0
            getlocal 10
            setproperty private("bench:TwinTouchEvent")::m_pressure
            getlocal0
            getlocal 11
            setproperty private("bench:TwinTouchEvent")::m_relatedObject
            getlocal0
            getlocal 12
            setproperty private("bench:TwinTouchEvent")::m_ctrlKey
            getlocal0
            getlocal 13
            setproperty private("bench:TwinTouchEvent")::m_altKey
            getlocal0
            getlocal 14
            setproperty private("bench:TwinTouchEvent")::m_shiftKey
            getlocal0
            getlocal 15
            setproperty private("bench:TwinTouchEvent")::m_commandKey
            getlocal0
            getlocal 16
            setproperty private("bench:TwinTouchEvent")::m_controlKey
            getlocal0
            getlocal 17
            setproperty private("bench:TwinTouchEvent")::m_timestamp
            getlocal0
            getlocal 18
            setproperty private("bench:TwinTouchEvent")::m_touchIntent
            getlocal0
            getlocal 20
            setproperty private("bench:TwinTouchEvent")::m_isTouchPointCanceled
            getlocal 19
            iffalse done
            getlocal0
            getlocal 19
            callpropvoid private("bench:TwinTouchEvent")::setSamples, 1
        done:
            returnvoid
        }
        public function set localX(value:Number):void;
        public function set localY(value:Number):void;
        private function setSamples(bytes:ByteArray):void;
    }
    public class Listen {
        public static function add(d:EventDispatcher, type:String, listener:Function):void {
            getlocal1
            getlocal2
            getlocal3
            callpropvoid addEventListener, 2
            returnvoid
        }
    }
}
