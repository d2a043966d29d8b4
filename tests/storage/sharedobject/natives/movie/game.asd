// The saved-data movie's game: run opens the two local shared objects as the game does. On the first run
// it writes the user's flags and 200 level numbers and flushes both; on a later run it reads them back into
// the two static texts.
package sotest {
    import vexil.net.SharedObject;

    public class Game {
        public static var result:String;
        public static var scores:String;
        public static var flushed:String;
        public static function run():void {
            getlex vexil.net::SharedObject
            pushstring "user"
            callproperty getLocal, 1
            setlocal1
            getlex vexil.net::SharedObject
            pushstring "levels"
            callproperty getLocal, 1
            setlocal3
            getlocal1
            getproperty data
            setlocal2
            getlocal2
            getproperty done
            pushundefined
            ifstrictne Lread
            getlocal2
            pushtrue
            setproperty done
            getlocal2
            pushtrue
            setproperty sound
            getlocal2
            pushbyte 1
            setproperty level
            getlocal2
            pushbyte 5
            setproperty stars
            newarray 0
            setlocal 5
            pushbyte 0
            setlocal 4
        Lloop:
            label
            getlocal 5
            getlocal 4
            pushbyte 3
            multiply
            pushdouble 0.5
            add
            callpropvoid push, 1
            inclocal_i 4
            getlocal 4
            pushshort 200
            iflt Lloop
            getlocal3
            getproperty data
            getlocal 5
            setproperty scores
            getlex sotest::Game
            getlocal1
            callproperty flush, 0
            pushstring "_"
            add
            getlocal3
            callproperty flush, 0
            add
            setproperty flushed
            returnvoid
        Lread:
            getlex sotest::Game
            getlocal2
            getproperty done
            pushstring "_"
            add
            getlocal2
            getproperty sound
            add
            pushstring "_"
            add
            getlocal2
            getproperty level
            add
            pushstring "_"
            add
            getlocal2
            getproperty stars
            add
            setproperty result
            getlex sotest::Game
            getlocal3
            getproperty data
            getproperty scores
            pushstring ","
            callproperty join, 1
            setproperty scores
            returnvoid
        }
    }
}
