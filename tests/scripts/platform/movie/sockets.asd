// A movie's socket probe: a log of the events it hears, each as its toString and a semicolon.
package probe {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;

    public class SocketLog {
        public static var log:String = "";
        public static function record(e:Event):void {
            getlex probe::SocketLog
            dup
            getproperty log
            getlocal1
            callproperty toString, 0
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
    }
}
