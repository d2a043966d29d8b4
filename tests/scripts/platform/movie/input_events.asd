// A movie's input-event probes: a keyboard event whose keyCode setter records what it was given (and stores
// twice that through the base's setter), and a data event whose text getter answers a text of its own.
package probe {
    import vexil.events.KeyboardEvent;
    import vexil.events.DataEvent;

    public class CountingKeys extends KeyboardEvent {
        public static var seen:String = "";
        public function CountingKeys(type:String, keyCode:uint) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            pushtrue
            pushfalse
            pushbyte 0
            getlocal2
            constructsuper 5
            returnvoid
        }
        override public function set keyCode(value:uint):void {
            getlex probe::CountingKeys
            dup
            getproperty seen
            getlocal1
            add
            pushstring ";"
            add
            setproperty seen
            getlocal0
            getlocal1
            pushbyte 2
            multiply
            setsuper keyCode
            returnvoid
        }
    }
    public class MaskedData extends DataEvent {
        public function MaskedData(type:String, data:String) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            pushfalse
            pushfalse
            getlocal2
            constructsuper 4
            returnvoid
        }
        override public function get text():String {
            pushstring "masked"
            returnvalue
        }
    }
}
