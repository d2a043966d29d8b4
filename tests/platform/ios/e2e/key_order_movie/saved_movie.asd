// A document class of the key order tests: two objects whose names are made as the run goes, in rising and
// in falling order, saved in the local shared object "keys" (whose file lists each object's members in the
// order for-in visits them), then traced and drawn from the shared object's data.
package keyorder {
    import vexil.display.Sprite;
    import vexil.net.SharedObject;

    public class SavedMovie extends Sprite {
        public function SavedMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex vexil.net::SharedObject
            pushstring "keys"
            callproperty getLocal, 1
            setlocal1
            newobject 0
            setlocal2
            newobject 0
            setlocal 4
            pushbyte 0
            setlocal3
        Lmake:
            label
            getlocal2
            pushstring "m"
            getlocal3
            add
            getlocal3
            setproperty {""}::[]
            getlocal 4
            pushstring "m"
            pushbyte 24
            getlocal3
            subtract
            add
            pushbyte 24
            getlocal3
            subtract
            setproperty {""}::[]
            inclocal_i 3
            getlocal3
            pushbyte 25
            iflt Lmake
            getlocal1
            getproperty data
            getlocal2
            setproperty rising
            getlocal1
            getproperty data
            getlocal 4
            setproperty falling
            findpropstrict trace
            pushstring "flush "
            getlocal1
            callproperty flush, 0
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "saved "
            getlex keyorder::Keys
            getlocal1
            getproperty data
            callproperty list, 1
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "rising "
            getlex keyorder::Keys
            getlocal1
            getproperty data
            getproperty rising
            callproperty list, 1
            add
            callpropvoid trace, 1
            getlex keyorder::Keys
            getlocal0
            getproperty graphics
            getlocal1
            getproperty data
            getproperty rising
            pushbyte 0
            callpropvoid draw, 3
            getlex keyorder::Keys
            getlocal0
            getproperty graphics
            getlocal1
            getproperty data
            getproperty falling
            pushbyte 1
            callpropvoid draw, 3
            returnvoid
        }
    }
}
