// Script 13: the dynamic property writer interface, which replaces the object encoder's own walk of an
// object's dynamic properties.
package vexil.net {
    function $init():void;
    [index(45)]
    public interface IDynamicPropertyWriter {
        function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void;
        static function $cinit():void;
    }
}
