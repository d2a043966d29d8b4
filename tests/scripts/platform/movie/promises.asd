// A movie's file promise: a dispatcher whose isAsync and open answer what the test set, which logs each
// listener registration and removal by type, and whose close is counted.
package probe {
    import vexil.desktop.IFilePromise;
    import vexil.events.ErrorEvent;
    import vexil.events.EventDispatcher;
    import vexil.utils.IDataInput;

    public class BytesPromise extends EventDispatcher implements IFilePromise {
        public var async:Boolean;
        public var stream:Object;
        public var log:String = "";
        public var closes:int;
        public var path:String = "promised";
        public function BytesPromise() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function get isAsync():Boolean {
            getlocal0
            getproperty async
            returnvalue
        }
        public function get relativePath():String {
            getlocal0
            getproperty path
            returnvalue
        }
        public function reportError(e:ErrorEvent):void {
            returnvoid
        }
        public function open():IDataInput {
            getlocal0
            getproperty stream
            returnvalue
        }
        public function close():void {
            getlocal0
            getlocal0
            getproperty closes
            increment_i
            setproperty closes
            returnvoid
        }
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void {
            getlocal0
            getlocal0
            getproperty log
            pushstring "+"
            add
            getlocal1
            add
            pushstring ";"
            add
            setproperty log
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            getlocal 4
            getlocal 5
            callsupervoid addEventListener, 5
            returnvoid
        }
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            getlocal0
            getlocal0
            getproperty log
            pushstring "-"
            add
            getlocal1
            add
            pushstring ";"
            add
            setproperty log
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            callsupervoid removeEventListener, 3
            returnvoid
        }
    }
}
