// The key order tests' helper: the order a table's keys come out in, as text and as a drawing. The
// document classes beside it show their objects and dictionaries with these.
package keyorder {
    import vexil.display.Graphics;

    public class Keys {
        // "key=value," for each enumerable key of o, in the order for-in visits them.
        public static function list(o:Object):String {
            getlocal0
            pushscope
            pushstring ""
            setlocal2
            pushbyte 0
            setlocal3
            getlocal1
            coerce_a
            setlocal 4
            jump Lnext
        Lkey:
            label
            getlocal2
            getlocal 4
            getlocal3
            nextname
            add
            pushstring "="
            add
            getlocal 4
            getlocal3
            nextvalue
            add
            pushstring ","
            add
            coerce_s
            setlocal2
        Lnext:
            hasnext2 4, 3
            iftrue Lkey
            getlocal2
            returnvalue
        }
        // One bar on row `row` for each value of o (an int) in the order for-in visits them: its place from
        // the order, its colour and height from the value.
        public static function draw(g:Graphics, o:Object, row:int):void {
            getlocal0
            pushscope
            pushbyte 0
            setlocal 4
            getlocal2
            coerce_a
            setlocal 5
            pushbyte 0
            setlocal 6
            jump Lnext
        Lbar:
            label
            getlocal 5
            getlocal 4
            nextvalue
            convert_i
            setlocal 7
            getlocal1
            getlocal 7
            pushint 736657
            multiply
            pushint 16777215
            bitand
            callpropvoid beginFill, 1
            getlocal1
            getlocal 6
            pushbyte 7
            multiply
            getlocal3
            pushbyte 30
            multiply
            pushbyte 6
            getlocal 7
            pushbyte 5
            modulo
            pushbyte 4
            multiply
            pushbyte 8
            add
            callpropvoid drawRect, 4
            getlocal1
            callpropvoid endFill, 0
            inclocal_i 6
        Lnext:
            hasnext2 5, 4
            iftrue Lbar
            returnvoid
        }
    }
}
