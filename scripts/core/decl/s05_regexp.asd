// Script 5: RegExp. The class's construct operation builds the expression; the constructor body only runs
// Object's.
package {
    [native(cls="RegExpClass", instance="RegExpObject", construct="override")]
    [index(34)]
    public dynamic class RegExp {
        public native function get source():String;
        public native function get global():Boolean;
        public native function get ignoreCase():Boolean;
        public native function get multiline():Boolean;
        public native function get lastIndex():int;
        public native function set lastIndex(i:int):void;
        public native function get dotall():Boolean;
        public native function get extended():Boolean;
        AS3 native function exec(s:String = ""):*;
        AS3 function test(s:String = ""):Boolean;

        public static const length:int = 1;

        public function RegExp(pattern:* = undefined, options:* = undefined) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
