// Script 14: the externalizable interface: classes that write and read their own encoded form.
package vexil.utils {
    function $init():void;
    [index(46)]
    public interface IExternalizable {
        function writeExternal(output:IDataOutput):void;
        function readExternal(input:IDataInput):void;
        static function $cinit():void;
    }
}
