// The fuzzed movie's one class: a listener that counts the events it receives, keeping the last, and registers itself from
// the movie's code (a registration needs the code context of the movie that makes it).
package fuzz {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;

    public class Counter {
        public static var count:int;
        public static var last:Event;
        public static function record(event:Event):void {
            getlocal0
            getlocal1
            setproperty last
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
    }
}
