// A movie's subclasses of the XML document model: a document that counts the children appended to it
// (then appends them through the library's member), and a node whose text form is its own, so the tests see
// that the parse loop and printing call the members through the receiver's class.
package probe {
    import vexil.xml.XMLDocument;
    import vexil.xml.XMLNode;

    public class CountingDocument extends XMLDocument {
        public var appends:int;
        public function CountingDocument(source:String = null) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            constructsuper 1
            returnvoid
        }
        override public function appendChild(node:XMLNode):void {
            getlocal0
            dup
            getproperty appends
            increment_i
            setproperty appends
            getlocal0
            getlocal1
            callsupervoid appendChild, 1
            returnvoid
        }
    }
    public class StampNode extends XMLNode {
        public function StampNode() {
            getlocal0
            pushscope
            getlocal0
            pushbyte 3
            pushstring "unused"
            constructsuper 2
            returnvoid
        }
        override public function toString():String {
            pushstring "[stamp]"
            returnvalue
        }
    }
}
