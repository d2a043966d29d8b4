// Listener registration from the movie's bytecode with the capture flag given, for the workers' and
// channels' tests: probe.Recorder's record is the listener.
package probe {
    import vexil.events.EventDispatcher;

    public class CaptureProbe {
        public static function listen(d:EventDispatcher, type:String, capture:Boolean):void {
            getlocal1
            getlocal2
            getlex probe::Recorder
            getproperty record
            getlocal3
            callpropvoid addEventListener, 3
            returnvoid
        }
        public static function unlisten(d:EventDispatcher, type:String, capture:Boolean):void {
            getlocal1
            getlocal2
            getlex probe::Recorder
            getproperty record
            getlocal3
            callpropvoid removeEventListener, 3
            returnvoid
        }
    }
}
