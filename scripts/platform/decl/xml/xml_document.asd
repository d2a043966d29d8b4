// XMLDocument: the root node of the XML document model. It parses text into a tree of XMLNode objects
// through XMLParser and prints the tree back after the declarations it read. The constants are the
// tokenizer's status codes.
package vexil.xml {
    public class XMLDocument extends XMLNode {
        public var xmlDecl:Object = null;
        public var docTypeDecl:Object = null;
        public var idMap:Object;
        public var ignoreWhite:Boolean = false;

        private static const kNoError:int = 0;
        private static const kEndOfDocument:int = -1;
        private static const kUnterminatedCdata:int = -2;
        private static const kUnterminatedXmlDeclaration:int = -3;
        private static const kUnterminatedDoctypeDeclaration:int = -4;
        private static const kUnterminatedComment:int = -5;
        private static const kMalformedElement:int = -6;
        private static const kOutOfMemory:int = -7;
        private static const kUnterminatedAttributeValue:int = -8;
        private static const kUnterminatedElement:int = -9;
        private static const kElementNeverBegun:int = -10;

        public function XMLDocument(source:String = null);
        public function createElement(name:String):XMLNode;
        public function createTextNode(text:String):XMLNode;
        override public function toString():String;
        public function parseXML(source:String):void;
    }
}
