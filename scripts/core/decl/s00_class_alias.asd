// Script 0: the class-alias registry functions of the object encoding.
package vexil.net {
    function $init():void;
    public native function registerClassAlias(aliasName:String, classObject:Class):void;
    public native function getClassByAlias(aliasName:String):Class;
}
