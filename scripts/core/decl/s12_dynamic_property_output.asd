// Script 12: the dynamic property output interface, handed to a dynamic property writer.
package vexil.net {
    function $init():void;
    [index(44)]
    public interface IDynamicPropertyOutput {
        function writeDynamicProperty(name:String, value:*):void;
        static function $cinit():void;
    }
}
