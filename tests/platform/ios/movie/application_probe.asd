// The script side of the shell's application-object tests: listeners that record the types of the events
// they get, refuse them, or throw (also after recording), a network closure that records its calls, an invoke
// listener that records each event's reason and arguments, and a full-screen listener that records each state
// and its input flag.
package shelltest {
    import vexil.events.Event;
    import vexil.events.FullScreenEvent;
    import vexil.events.InvokeEvent;

    public class ApplicationProbe {
        public static var seen:String = "";
        public static function record(event:Event):void {
            getlex shelltest::ApplicationProbe
            dup
            getproperty seen
            getlocal1
            getproperty type
            add
            pushstring ";"
            add
            setproperty seen
            returnvoid
        }
        public static function refuse(event:Event):void {
            getlocal1
            callpropvoid preventDefault, 0
            returnvoid
        }
        public static function changed():void {
            getlex shelltest::ApplicationProbe
            dup
            getproperty seen
            pushstring "change;"
            add
            setproperty seen
            returnvoid
        }
        public static function invoked(event:InvokeEvent):void {
            getlex shelltest::ApplicationProbe
            dup
            getproperty seen
            getlocal1
            getproperty reason
            add
            pushstring "("
            add
            getlocal1
            getproperty arguments
            add
            pushstring ")"
            add
            getlocal1
            getproperty currentDirectory
            add
            pushstring ";"
            add
            setproperty seen
            returnvoid
        }
        public static function invokedLate(event:InvokeEvent):void {
            getlex shelltest::ApplicationProbe
            dup
            getproperty seen
            pushstring "late:"
            add
            getlocal1
            getproperty reason
            add
            pushstring ";"
            add
            setproperty seen
            returnvoid
        }
        public static function recordThenFail(event:Event):void {
            getlex shelltest::ApplicationProbe
            dup
            getproperty seen
            pushstring "failing;"
            add
            setproperty seen
            pushstring "listener failed"
            throw
        }
        public static function fullScreenHeard(event:FullScreenEvent):void {
            getlex shelltest::ApplicationProbe
            dup
            getproperty seen
            getlocal1
            getproperty type
            add
            pushstring "("
            add
            getlocal1
            getproperty fullScreen
            add
            pushstring ","
            add
            getlocal1
            getproperty interactive
            add
            pushstring ");"
            add
            setproperty seen
            returnvoid
        }
        public static function fail(event:Event):void {
            pushstring "listener failed"
            throw
        }
    }
}
