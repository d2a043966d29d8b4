// A document class of the key order tests: a dictionary keyed by fresh objects and one keyed by names made
// as the run goes in falling order, traced and drawn in the order for-in visits them.
package keyorder {
    import vexil.display.Sprite;
    import vexil.utils.Dictionary;

    public class DictionaryMovie extends Sprite {
        public function DictionaryMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex vexil.utils::Dictionary
            construct 0
            setlocal1
            getlex vexil.utils::Dictionary
            construct 0
            setlocal2
            pushbyte 0
            setlocal3
        Lmake:
            label
            newobject 0
            setlocal 4
            getlocal1
            getlocal 4
            getlocal3
            setproperty {""}::[]
            getlocal2
            pushstring "s"
            pushbyte 29
            getlocal3
            subtract
            add
            getlocal3
            setproperty {""}::[]
            inclocal_i 3
            getlocal3
            pushbyte 30
            iflt Lmake
            findpropstrict trace
            pushstring "objects "
            getlex keyorder::Keys
            getlocal1
            callproperty list, 1
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "names "
            getlex keyorder::Keys
            getlocal2
            callproperty list, 1
            add
            callpropvoid trace, 1
            getlex keyorder::Keys
            getlocal0
            getproperty graphics
            getlocal1
            pushbyte 0
            callpropvoid draw, 3
            getlex keyorder::Keys
            getlocal0
            getproperty graphics
            getlocal2
            pushbyte 1
            callpropvoid draw, 3
            returnvoid
        }
    }
}
