// The script side of the shell's window tests: a window object made through the platform library's own
// constructor, and a listener that refuses a close by preventing the event's default.
package shelltest {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;

    public class WindowProbe {
        public static function newWindow():EventDispatcher {
            getlex vexil.events::EventDispatcher
            construct 0
            returnvalue
        }
        public static function refuseClosing(window:EventDispatcher):void {
            getlocal1
            pushstring "closing"
            getlocal0
            getproperty refuse
            callpropvoid addEventListener, 2
            returnvoid
        }
        public static function refuse(event:Event):void {
            getlocal1
            callpropvoid preventDefault, 0
            returnvoid
        }
    }
}
