// A movie's probes of the display objects' script members: a stand-in for the hit-test native that keeps
// its arguments, and, for the interactive objects' menu machinery, a menu and a mouse event that log what the
// "contextMenu" listener does with them (the library's own are inert).
package probe {
    import vexil.display.DisplayObject;
    import vexil.display.NativeMenu;
    import vexil.display.Stage;
    import vexil.events.MouseEvent;

    public class MenuLog {
        public static var text:String = "";
        public static function add(entry:String):void {
            getlocal0
            getlocal0
            getproperty text
            getlocal1
            add
            pushstring ";"
            add
            setproperty text
            returnvoid
        }
    }
    public class LoggingMenu extends NativeMenu {
        public function LoggingMenu() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        override public function dispatchContextMenuSelect(event:MouseEvent):* {
            getlex probe::MenuLog
            pushstring "select "
            getlocal1
            getproperty type
            add
            callpropvoid add, 1
            pushundefined
            returnvalue
        }
        override public function display(stage:Stage, stageX:Number, stageY:Number):void {
            getlex probe::MenuLog
            pushstring "display "
            getlocal1
            add
            pushstring " "
            add
            getlocal2
            add
            pushstring " "
            add
            getlocal3
            add
            callpropvoid add, 1
            returnvoid
        }
    }
    public class LoggingMouseEvent extends MouseEvent {
        public function LoggingMouseEvent(type:String) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            pushtrue
            pushtrue
            constructsuper 3
            returnvoid
        }
        override public function get stageX():Number {
            getlex probe::MenuLog
            pushstring "stageX"
            callpropvoid add, 1
            pushbyte 7
            returnvalue
        }
        override public function get stageY():Number {
            getlex probe::MenuLog
            pushstring "stageY"
            callpropvoid add, 1
            pushbyte 8
            returnvalue
        }
        override public function stopPropagation():void {
            getlex probe::MenuLog
            pushstring "stopPropagation"
            callpropvoid add, 1
            returnvoid
        }
    }
    public class HitRecorder {
        public static var args:Array;
        public static function record(usePoint:Boolean, x:Number, y:Number, shape:Boolean, other:DisplayObject):Boolean {
            getlex probe::HitRecorder
            getlocal1
            getlocal2
            getlocal3
            getlocal 4
            getlocal 5
            newarray 5
            setproperty args
            pushtrue
            returnvalue
        }
    }
}
