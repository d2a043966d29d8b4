// XMLTag: the token that XMLParser fills: its node type, the empty-element flag, its text and its
// attributes, each a field of the native object.
package vexil.xml {
    [native(cls="XMLTagClass", instance="XMLTagObject")]
    internal final class XMLTag {
        public native function get type():uint;
        public native function set type(value:uint):void;
        public native function get empty():Boolean;
        public native function set empty(value:Boolean):void;
        public native function get value():String;
        public native function set value(v:String):void;
        public native function get attrs():Object;
        public native function set attrs(value:Object):void;
    }
}
