// XMLParser: the native XML tokenizer as the document's parse loop reads it, one token per getNext.
package vexil.xml {
    [native(cls="XMLParserClass", instance="XMLParserObject")]
    internal final class XMLParser {
        public native function startParse(source:String, ignoreWhite:Boolean):void;
        public native function getNext(tag:XMLTag):int;
    }
}
