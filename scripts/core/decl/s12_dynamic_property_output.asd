// Script 12: the dynamic property output interface, handed to a dynamic property writer.
package vexil.net {
    [index(44)]
    public interface IDynamicPropertyOutput {
        function writeDynamicProperty(name:String, value:*):void;
    }
}
