// The values the debugger lists and changes: a base class whose `label` getter and `describe` method the
// derived Sample overrides, members in a private and in a URI namespace, a getter without setter, a pair,
// a getter that never returns, statics, a method that counts its arguments, and a true and a null slot.
package dbgtest {
    public namespace tagns = "http://dbg.example/tags";

    public class SampleBase {
        public var inherited:int = 1;
        public function get label():String {
            getlocal0
            pushscope
            pushstring "base"
            returnvalue
        }
        public function describe():String {
            getlocal0
            pushscope
            pushstring "base"
            returnvalue
        }
    }

    public dynamic class Sample extends SampleBase {
        public static var instances:int = 2;
        public static const KIND:String = "sample";
        public var counter:int = 0;
        public var ready:Boolean = true;
        public var nothing:Object = null;
        private var secret:int = 7;
        tagns var tagged:int = 3;
        override public function get label():String {
            getlocal0
            pushscope
            pushstring "derived"
            returnvalue
        }
        override public function describe():String {
            getlocal0
            pushscope
            pushstring "derived"
            returnvalue
        }
        public function get readOnly():int {
            getlocal0
            pushscope
            pushbyte 5
            returnvalue
        }
        public function get both():int {
            getlocal0
            pushscope
            pushbyte 6
            returnvalue
        }
        public function set both(value:int):void {
            getlocal0
            pushscope
            returnvoid
        }
        public function get forever():int {
            getlocal0
            pushscope
          again:
            label
            jump again
            pushbyte 0
            returnvalue
        }
        public function countArguments(...rest):int {
            getlocal0
            pushscope
            getlocal1
            getproperty length
            returnvalue
        }
        public function sum(a:int, b:int):int {
            getlocal0
            pushscope
            getlocal1
            getlocal2
            add_i
            returnvalue
        }
    }
}
