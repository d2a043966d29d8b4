// A TextField subclass that the 2136 test links to a shape symbol: the timeline's placement of the shape
// makes it over a node of another kind.
package texttest {
    import vexil.text.TextField;

    public class LinkedField extends TextField {
        public function LinkedField() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
