// Script 5: RegExp. The class's construct operation builds the expression; the compiled constructor is
// reached from a subclass's constructor only.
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

        public function RegExp(pattern:* = undefined, options:* = undefined);
        static function $cinit():void;

        // The functions the class initialiser puts on the prototype, in its order.
        closure function toString():String;
        closure function exec(s:* = ""):*;
        closure function test(s:* = ""):Boolean;
    }
    function $init():void;
}
