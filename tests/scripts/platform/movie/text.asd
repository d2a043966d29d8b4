// A movie's text field, made by the movie's own code as a game's script makes one.
package probe {
    import vexil.text.TextField;

    public class TextMaker {
        public static function make():TextField {
            getlocal0
            pushscope
            findpropstrict vexil.text::TextField
            constructprop vexil.text::TextField, 0
            returnvalue
        }
    }
}
