// Script functions for the host callbacks of ExternalInterface (one that gives back its three arguments,
// one that throws an Error of id 7, one that throws a plain string, one that renders a clipboard's text), accessibility implementations with
// and without a selectionAnchorIndex getter, and an action generator that keeps the list it is handed.
package probe {
    import vexil.accessibility.AccessibilityImplementation;
    import vexil.automation.ActionGenerator;

    public class HostCallbacks {
        public static function triple(a:*, b:*, c:*):Array {
            getlocal1
            getlocal2
            getlocal3
            newarray 3
            returnvalue
        }
        public static function fail():* {
            findpropstrict Error
            pushstring "boom"
            pushbyte 7
            constructprop Error, 2
            throw
        }
        public static function failText():* {
            pushstring "plain"
            throw
        }
        public static function rendered():* {
            pushstring "rendered"
            returnvalue
        }
    }
    public class SelectionImplementation extends AccessibilityImplementation {
        public function get selectionAnchorIndex():int {
            pushbyte 5
            returnvalue
        }
    }
    public class PlainImplementation extends AccessibilityImplementation {
    }
    public class RecordingGenerator extends ActionGenerator {
        public var seen:Array;
        override public function generateActions(a:Array):void {
            getlocal0
            getlocal1
            setproperty seen
            returnvoid
        }
    }
}
