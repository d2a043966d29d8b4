// The script the inspection fuzzer stops in: `Probe.stop(probe)` reaches its debug line with a Probe (a
// slot, a private member, a getter and a setter, a Dictionary keyed by the Probe, an XML element) as its
// argument and local.
package fuzz {
    import vexil.utils.Dictionary;

    public dynamic class Probe {
        public var count:int = 3;
        private var secret:String = "s";
        public var dict:Dictionary;
        public var tree:XML;
        public function Probe() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            findpropstrict vexil.utils::Dictionary
            constructprop vexil.utils::Dictionary, 0
            initproperty dict
            getlocal0
            getproperty dict
            getlocal0
            pushstring "keyed"
            setproperty {""}::[]
            getlocal0
            findpropstrict XML
            pushstring "<a><b/>t</a>"
            constructprop XML, 1
            initproperty tree
            returnvoid
        }
        public function get twice():int {
            getlocal0
            pushscope
            getlocal0
            getproperty count
            pushbyte 2
            multiply_i
            returnvalue
        }
        public function set twice(value:int):void {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            setproperty count
            returnvoid
        }
        public function sum(a:int, b:int):int {
            getlocal0
            pushscope
            getlocal1
            getlocal2
            add_i
            returnvalue
        }
        public static function stop(probe:Probe):void {
            debug 1, "probe", 0, 0
            debug 1, "copy", 1, 0
            getlocal0
            pushscope
            getlocal1
            setlocal2
            debugfile "probe.as"
            debugline 1
            returnvoid
        }
    }
}
