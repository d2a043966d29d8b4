// The package-level functions of vexil.utils (type introspection, timing, multi-byte escaping) and the
// top-level trace and watson. describeType and the two qualified-name functions are script layers over
// the core library's functions of the same names; the others are natives.
package vexil.utils {
    public function describeType(value:*):XML;
    internal native function getAliasName(value:*):String;
    public function getQualifiedClassName(value:*):String;
    public native function getDefinitionByName(name:String):Object;
    public function getQualifiedSuperclassName(value:*):String;
    public native function getTimer():int;
    public native function escapeMultiByte(value:String):String;
    public native function unescapeMultiByte(value:String):String;
}

package {
    public native function trace(...rest):void;
    [API(738)]
    public native function watson(value:int):Boolean;
}
