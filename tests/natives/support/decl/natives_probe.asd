// The script side of the natives' tests: a listener whose compiled method (the harness's C++) records each
// call (its method closures are the listeners), and script callers of the dispatcher's and the event's members (their
// bytecode runs with the movie's code context, as a movie's own code would).
package nativestest {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.utils.IDataInput;
    import vexil.utils.IDataOutput;
    import vexil.utils.IExternalizable;

    public class Listener {
        public var name:String;
        public function Listener(name:String) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty name
            returnvoid
        }
        public function handle(event:*):void;
    }
    // An input-method client whose compiled members (a test's C++) answer as the test sets them.
    public class ImeClient {
        public function ImeClient() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function getTextBounds(startIndex:int, endIndex:int):*;
        public function getTextInRange(startIndex:int, endIndex:int):*;
        public function get compositionStartIndex():int;
        public function get compositionEndIndex():int;
        public function confirmComposition(text:String, preserveSelection:Boolean):void;
        public function updateComposition(text:String, attributes:*, compositionStartIndex:int, compositionEndIndex:int):void;
    }
    // An externalizable class whose compiled readExternal (the harness's C++) runs the test's action
    // "readExternal" while an object reader reads an instance.
    public class Externalized implements IExternalizable {
        public function Externalized() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function writeExternal(output:IDataOutput):void;
        public function readExternal(input:IDataInput):void;
    }
    public class Caller {
        public static function add(d:EventDispatcher, type:String, listener:Function, useCapture:Boolean, priority:int, weak:Boolean):void {
            getlocal1
            getlocal2
            getlocal3
            getlocal 4
            getlocal 5
            getlocal 6
            callpropvoid addEventListener, 5
            returnvoid
        }
        public static function remove(d:EventDispatcher, type:String, listener:Function, useCapture:Boolean):void {
            getlocal1
            getlocal2
            getlocal3
            getlocal 4
            callpropvoid removeEventListener, 3
            returnvoid
        }
        public static function has(d:EventDispatcher, type:String):Boolean {
            getlocal1
            getlocal2
            callproperty hasEventListener, 1
            returnvalue
        }
        public static function dispatch(d:EventDispatcher, event:Event):Boolean {
            getlocal1
            getlocal2
            callproperty dispatchEvent, 1
            returnvalue
        }
        public static function newEvent(type:String, bubbles:Boolean, cancelable:Boolean):Event {
            getlex vexil.events::Event
            getlocal1
            getlocal2
            getlocal3
            construct 3
            returnvalue
        }
        public static function newDispatcher(target:EventDispatcher):EventDispatcher {
            getlex vexil.events::EventDispatcher
            getlocal1
            construct 1
            returnvalue
        }
    }
}
