// A class whose compiled class initializer (the test's C++) may throw: its script's initialiser then fails.
package toplevel.pkg {
    public class Flaky {
        static function $cinit():void;
    }
}
