// The benchmark's listener: a method that does nothing with the event it is given.
package eventbench {
    import vexil.events.Event;

    public class Noop {
        public function Noop() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function onEvent(event:Event):void {
            returnvoid
        }
    }
}
