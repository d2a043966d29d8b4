// Script 7: XML, XMLList and QName. Members arrive with the classes' natives; undeclared ones do not exist yet.
package {
    // An XML value is a handle on an E4X node; the class keeps the parsing and writing settings.
    [native(cls="XMLClass", instance="XMLObject", construct="override")]
    [index(37)]
    public final dynamic class XML {
        public static const length:int = 1;
        public static native function get ignoreComments():Boolean;
        public static native function set ignoreComments(newIgnore:Boolean):void;
        public static native function get ignoreProcessingInstructions():Boolean;
        public static native function set ignoreProcessingInstructions(newIgnore:Boolean):void;
        public static native function get ignoreWhitespace():Boolean;
        public static native function set ignoreWhitespace(newIgnore:Boolean):void;
        public static native function get prettyPrinting():Boolean;
        public static native function set prettyPrinting(newPretty:Boolean):void;
        public static native function get prettyIndent():int;
        public static native function set prettyIndent(newIndent:int):void;

        public function XML(value:* = undefined);

        AS3 native function childIndex():int;
        AS3 native function contains(value:*):Boolean;
        AS3 native function copy():XML;
        AS3 native function hasComplexContent():Boolean;
        AS3 native function hasSimpleContent():Boolean;
        AS3 native function localName():Object;
        AS3 native function nodeKind():String;
        AS3 native function parent():*;
        AS3 native function toString():String;
        AS3 native function toXMLString():String;
        AS3 native function notification():Function;
        AS3 native function setNotification(f:Function):*;
        AS3 function length():int;
        AS3 function valueOf():XML;

        static function $cinit():void;
        closure function toString():String;
        closure function childIndex():int;
        closure function contains(value:*):Boolean;
        closure function copy():XML;
        closure function hasComplexContent():Boolean;
        closure function hasSimpleContent():Boolean;
        closure function length():int;
        closure function localName():Object;
        closure function nodeKind():String;
        closure function parent():*;
        closure function toXMLString():String;
        closure function toJSON(k:String):*;
    }

    // An XMLList value is a list of XML values that remembers the object and the property it came from.
    [native(cls="XMLListClass", instance="XMLListObject", construct="override")]
    [index(38)]
    public final dynamic class XMLList {
        public static const length:int = 1;
    }

    [native(cls="QNameClass", instance="QNameObject", construct="override")]
    [index(39)]
    public final class QName {
        public native function get localName():String;
        public native function get uri():String;

        public static const length:int = 2;

        public function QName(ns:* = undefined, name:* = undefined);

        AS3 function toString():String;
        AS3 function valueOf():QName;

        static function $cinit():void;
        closure function toString():String;
    }
    function $init():void;
}
