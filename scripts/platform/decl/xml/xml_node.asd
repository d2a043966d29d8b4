// XMLNode: a node of the XML document model, linked to its parent, children and siblings. The tree
// operations, attribute access, namespace lookup and printing are script code; only the escaping of
// text is native. The children array is a cache built on first read and kept in step with the chain.
package vexil.xml {
    [native(cls="XMLNodeClass", instance="XMLNodeObject")]
    public class XMLNode {
        public var nodeType:uint;
        public var previousSibling:XMLNode;
        public var nextSibling:XMLNode;
        public var parentNode:XMLNode;
        public var firstChild:XMLNode;
        public var lastChild:XMLNode;
        private var _childNodes:Array;
        private var _attributes:Object;
        public var nodeName:String;
        public var nodeValue:String;

        public function XMLNode(type:uint, value:String);
        private function init(type:uint, value:String):void;
        public function get childNodes():Array;
        public function get attributes():Object;
        public function set attributes(value:Object):void;
        public function hasChildNodes():Boolean;
        public function cloneNode(deep:Boolean):XMLNode;
        public function removeNode():void;
        public function insertBefore(node:XMLNode, before:XMLNode):void;
        public function appendChild(node:XMLNode):void;
        public function toString():String;
        public function getNamespaceForPrefix(prefix:String):String;
        public function getPrefixForNamespace(ns:String):String;
        public function get localName():String;
        public function get prefix():String;
        public function get namespaceURI():String;
        private static native function escapeXML(value:String):String;
    }
}
