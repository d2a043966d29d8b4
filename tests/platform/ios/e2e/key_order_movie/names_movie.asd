// A document class of the key order tests: plain objects whose names are made as the run goes, in rising
// and in falling order, and one made from names of the block's own pool, traced and drawn in the order
// for-in visits them.
package keyorder {
    import vexil.display.Sprite;

    public class NamesMovie extends Sprite {
        public function NamesMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            newobject 0
            setlocal1
            newobject 0
            setlocal2
            pushbyte 0
            setlocal3
        Lmake:
            label
            getlocal1
            pushstring "n"
            getlocal3
            add
            getlocal3
            setproperty {""}::[]
            getlocal2
            pushstring "n"
            pushbyte 39
            getlocal3
            subtract
            add
            pushbyte 39
            getlocal3
            subtract
            setproperty {""}::[]
            inclocal_i 3
            getlocal3
            pushbyte 40
            iflt Lmake
            pushstring "zeta"
            pushbyte 1
            pushstring "alpha"
            pushbyte 2
            pushstring "mid"
            pushbyte 3
            pushstring "omega"
            pushbyte 4
            pushstring "beta"
            pushbyte 5
            newobject 5
            setlocal 4
            findpropstrict trace
            pushstring "rising "
            getlex keyorder::Keys
            getlocal1
            callproperty list, 1
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "falling "
            getlex keyorder::Keys
            getlocal2
            callproperty list, 1
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "pool "
            getlex keyorder::Keys
            getlocal 4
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
            getlex keyorder::Keys
            getlocal0
            getproperty graphics
            getlocal 4
            pushbyte 2
            callpropvoid draw, 3
            returnvoid
        }
    }
}
