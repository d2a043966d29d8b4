// A library sound: the movie links this class to its embedded sound, so `new BgSnd()` holds that sound.
package soundtest {
    import vexil.media.Sound;

    public class BgSnd extends Sound {
        public function BgSnd() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
