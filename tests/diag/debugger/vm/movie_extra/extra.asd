// A second block of the debugged movie, with a source file of its own: its class's method has debug lines.
package dbgtest {
    public class Extra {
        public static function one():int {
            debugfile "extra.as"
            debugline 5
            pushbyte 1
            returnvalue
        }
    }
}
