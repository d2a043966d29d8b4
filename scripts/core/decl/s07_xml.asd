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
        AS3 static function settings():Object;
        AS3 static function setSettings(o:Object = null):void;
        AS3 static function defaultSettings():Object;

        public function XML(value:* = undefined);

        AS3 native function addNamespace(ns:*):XML;
        AS3 native function appendChild(child:*):XML;
        AS3 native function attribute(arg:*):XMLList;
        AS3 native function attributes():XMLList;
        AS3 native function child(propertyName:*):XMLList;
        AS3 native function childIndex():int;
        AS3 native function children():XMLList;
        AS3 native function comments():XMLList;
        AS3 native function contains(value:*):Boolean;
        AS3 native function copy():XML;
        AS3 native function descendants(name:* = "*"):XMLList;
        AS3 native function elements(name:* = "*"):XMLList;
        AS3 native function hasComplexContent():Boolean;
        AS3 native function hasSimpleContent():Boolean;
        override AS3 native function hasOwnProperty(P:* = undefined):Boolean;
        AS3 native function inScopeNamespaces():Array;
        AS3 native function insertChildAfter(child1:*, child2:*):*;
        AS3 native function insertChildBefore(child1:*, child2:*):*;
        AS3 native function localName():Object;
        AS3 native function name():Object;
        private native function _namespace(prefix:*, argc:int):*;
        AS3 native function namespaceDeclarations():Array;
        AS3 native function nodeKind():String;
        AS3 native function normalize():XML;
        AS3 native function parent():*;
        AS3 native function processingInstructions(name:* = "*"):XMLList;
        AS3 native function prependChild(value:*):XML;
        override AS3 native function propertyIsEnumerable(P:* = undefined):Boolean;
        AS3 native function removeNamespace(ns:*):XML;
        AS3 native function replace(propertyName:*, value:*):XML;
        AS3 native function setChildren(value:*):XML;
        AS3 native function setLocalName(name:*):void;
        AS3 native function setName(name:*):void;
        AS3 native function setNamespace(ns:*):void;
        AS3 native function text():XMLList;
        AS3 native function toString():String;
        AS3 native function toXMLString():String;
        AS3 native function notification():Function;
        AS3 native function setNotification(f:Function):*;
        AS3 function length():int;
        [arguments]
        AS3 function namespace(prefix:* = null):*;
        AS3 function toJSON(k:String):*;
        AS3 function valueOf():XML;

        static function $cinit():void;
        closure function settings():Object;
        closure function setSettings(o:* = undefined):void;
        closure function defaultSettings():Object;
        closure function hasOwnProperty(P:* = undefined):Boolean;
        closure function propertyIsEnumerable(P:* = undefined):Boolean;
        closure function toString():String;
        closure function addNamespace(ns:*):XML;
        closure function appendChild(child:*):XML;
        closure function attribute(arg:*):XMLList;
        closure function attributes():XMLList;
        closure function child(propertyName:*):XMLList;
        closure function childIndex():int;
        closure function children():XMLList;
        closure function comments():XMLList;
        closure function contains(value:*):Boolean;
        closure function copy():XML;
        closure function descendants(name:* = "*"):XMLList;
        closure function elements(name:* = "*"):XMLList;
        closure function hasComplexContent():Boolean;
        closure function hasSimpleContent():Boolean;
        closure function inScopeNamespaces():Array;
        closure function insertChildAfter(child1:*, child2:*):*;
        closure function insertChildBefore(child1:*, child2:*):*;
        closure function length():int;
        closure function localName():Object;
        closure function name():Object;
        [arguments]
        closure function namespace(prefix:* = null):*;
        closure function namespaceDeclarations():Array;
        closure function nodeKind():String;
        closure function normalize():XML;
        closure function parent():*;
        closure function processingInstructions(name:* = "*"):XMLList;
        closure function prependChild(value:*):XML;
        closure function removeNamespace(ns:*):XML;
        closure function replace(propertyName:*, value:*):XML;
        closure function setChildren(value:*):XML;
        closure function setLocalName(name:*):void;
        closure function setName(name:*):void;
        closure function setNamespace(ns:*):void;
        closure function text():XMLList;
        closure function toXMLString():String;
        closure function toJSON(k:String):*;
    }

    // An XMLList value is a list of XML values that remembers the object and the property it came from.
    [native(cls="XMLListClass", instance="XMLListObject", construct="override")]
    [index(38)]
    public final dynamic class XMLList {
        public static const length:int = 1;

        public function XMLList(value:* = undefined);

        AS3 native function addNamespace(ns:*):XML;
        AS3 native function appendChild(child:*):XML;
        AS3 native function attribute(arg:*):XMLList;
        AS3 native function attributes():XMLList;
        AS3 native function child(propertyName:*):XMLList;
        AS3 native function childIndex():int;
        AS3 native function children():XMLList;
        AS3 native function comments():XMLList;
        AS3 native function contains(value:*):Boolean;
        AS3 native function copy():XMLList;
        AS3 native function descendants(name:* = "*"):XMLList;
        AS3 native function elements(name:* = "*"):XMLList;
        AS3 native function hasComplexContent():Boolean;
        AS3 native function hasSimpleContent():Boolean;
        override AS3 native function hasOwnProperty(P:* = undefined):Boolean;
        AS3 native function inScopeNamespaces():Array;
        AS3 native function insertChildAfter(child1:*, child2:*):*;
        AS3 native function insertChildBefore(child1:*, child2:*):*;
        AS3 native function length():int;
        AS3 native function localName():Object;
        AS3 native function name():Object;
        private native function _namespace(prefix:*, argc:int):*;
        AS3 native function namespaceDeclarations():Array;
        AS3 native function nodeKind():String;
        AS3 native function normalize():XMLList;
        AS3 native function parent():*;
        AS3 native function processingInstructions(name:* = "*"):XMLList;
        AS3 native function prependChild(value:*):XML;
        override AS3 native function propertyIsEnumerable(P:* = undefined):Boolean;
        AS3 native function removeNamespace(ns:*):XML;
        AS3 native function replace(propertyName:*, value:*):XML;
        AS3 native function setChildren(value:*):XML;
        AS3 native function setLocalName(name:*):void;
        AS3 native function setName(name:*):void;
        AS3 native function setNamespace(ns:*):void;
        AS3 native function text():XMLList;
        AS3 native function toString():String;
        AS3 native function toXMLString():String;
        [arguments]
        AS3 function namespace(prefix:* = null):*;
        AS3 function toJSON(k:String):*;
        AS3 function valueOf():XMLList;

        static function $cinit():void;
        closure function hasOwnProperty(P:* = undefined):Boolean;
        closure function propertyIsEnumerable(P:* = undefined):Boolean;
        closure function toString():String;
        closure function addNamespace(ns:*):XML;
        closure function appendChild(child:*):XML;
        closure function attribute(arg:*):XMLList;
        closure function attributes():XMLList;
        closure function child(propertyName:*):XMLList;
        closure function childIndex():int;
        closure function children():XMLList;
        closure function comments():XMLList;
        closure function contains(value:*):Boolean;
        closure function copy():XMLList;
        closure function descendants(name:* = "*"):XMLList;
        closure function elements(name:* = "*"):XMLList;
        closure function hasComplexContent():Boolean;
        closure function hasSimpleContent():Boolean;
        closure function inScopeNamespaces():Array;
        closure function insertChildAfter(child1:*, child2:*):*;
        closure function insertChildBefore(child1:*, child2:*):*;
        closure function length():int;
        closure function localName():Object;
        closure function name():Object;
        [arguments]
        closure function namespace(prefix:* = null):*;
        closure function namespaceDeclarations():Array;
        closure function nodeKind():String;
        closure function normalize():XMLList;
        closure function parent():*;
        closure function processingInstructions(name:* = "*"):XMLList;
        closure function prependChild(value:*):XML;
        closure function removeNamespace(ns:*):XML;
        closure function replace(propertyName:*, value:*):XML;
        closure function setChildren(value:*):XML;
        closure function setLocalName(name:*):void;
        closure function setName(name:*):void;
        closure function setNamespace(ns:*):void;
        closure function text():XMLList;
        closure function toXMLString():String;
        closure function toJSON(k:String):*;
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
