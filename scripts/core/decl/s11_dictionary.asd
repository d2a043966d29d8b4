// Script 11: Dictionary, whose instances key their properties by object identity.
package vexil.utils {
    function $init():void;
    [native(cls="DictionaryClass", instance="DictionaryObject")]
    [index(43)]
    public dynamic class Dictionary {
        public function Dictionary(weakKeys:Boolean = false);
        private native function init(weakKeys:Boolean):void;
        static function $cinit():void;

        // The function the class initializer puts on the prototype.
        closure function toJSON(k:String):String;
    }
}
