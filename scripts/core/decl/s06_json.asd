// Script 6: JSON and the walker its parse and stringify use.
package {
    function $init():void;
    [native(cls="JSONClass", construct="none")]
    [index(35)]
    public final class JSON {
        private static const as3ns:Namespace;
        private static native function parseCore(text:String):Object;
        private static native function stringifySpecializedToString(value:Object, replacerArray:Array, replacerFunction:Function, gap:String):String;
        public static function parse(text:String, reviver:Function = null):Object;
        public static function stringify(value:Object, replacer:* = null, space:* = null):String;
        private static function computePropertyList(r:Array):Array;
        public function JSON();
        static function $cinit():void;
    }

    [index(36)]
    internal final class Walker {
        internal var reviver:Function;
        public function Walker(reviver:Function);
        internal function walk(holder:Object, name:String):*;
        static function $cinit():void;
    }
}
