// Script 11: Dictionary, whose instances key their properties by object identity.
package vexil.utils {
    [native(cls="DictionaryClass", instance="DictionaryObject")]
    [index(43)]
    public dynamic class Dictionary {
        public function Dictionary(weakKeys:Boolean = false);
        private native function init(weakKeys:Boolean):void;
    }
}
