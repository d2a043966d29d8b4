// A Font subclass that a movie's symbol table binds to its embedded font "Test", named by an edit-text
// tag as its font class.
package texttest {
    import vexil.text.Font;

    public class SquareFont extends Font {
        public function SquareFont() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
