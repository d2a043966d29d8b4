// A movie's timer probes: a log of the timer events (type, the timer's currentCount and running), of the
// calls of the interval functions (their arguments), an interval function that clears its own id and one
// that throws; and functions that keep what they were given (held), for the values crossing a bridge.
package probe {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.utils.clearInterval;

    public class TimerLog {
        public static var log:String = "";
        public static var clearId:uint;
        public static var held:Object;
        public static function record(e:Event):void {
            getlex probe::TimerLog
            dup
            getproperty log
            getlocal1
            getproperty type
            add
            pushstring ":"
            add
            getlocal1
            getproperty target
            getproperty currentCount
            add
            pushstring ":"
            add
            getlocal1
            getproperty target
            getproperty running
            add
            pushstring ";"
            add
            setproperty log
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
        public static function called(...args):void {
            getlex probe::TimerLog
            dup
            getproperty log
            pushstring "call("
            add
            getlocal1
            callproperty join, 0
            add
            pushstring ");"
            add
            setproperty log
            returnvoid
        }
        public static function clearSelf():void {
            getlex probe::TimerLog
            dup
            getproperty log
            pushstring "self;"
            add
            setproperty log
            findpropstrict vexil.utils::clearInterval
            getlex probe::TimerLog
            getproperty clearId
            callpropvoid vexil.utils::clearInterval, 1
            returnvoid
        }
        public static function boom():void {
            findpropstrict Error
            pushstring "boom"
            pushshort 77
            constructprop Error, 2
            throw
        }
        // Keeps its argument, marks it and returns it.
        public static function mark(o:Object):Object {
            getlex probe::TimerLog
            getlocal1
            setproperty held
            getlocal1
            pushtrue
            setproperty marked
            getlocal1
            returnvalue
        }
        public static function keep(o:Object):void {
            getlex probe::TimerLog
            getlocal1
            setproperty held
            returnvoid
        }
        // Keeps its function and calls it with "x".
        public static function invoke(f:Function):void {
            getlex probe::TimerLog
            getlocal1
            setproperty held
            getlocal1
            pushnull
            pushstring "x"
            call 1
            pop
            returnvoid
        }
    }
}
