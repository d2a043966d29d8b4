// Twins: each function has a bytecode body (run by the interpreter) and a compiled twin (C++ over the
// compiled-code support interface, in the test). The test runs both over the same inputs.
package difftest {
    public class Pairs {
        // fib(n): recursive, int arithmetic.
        public static function fibI(n:int):int {
            getlocal1
            pushbyte 2
            ifge Lrec
            getlocal1
            returnvalue
        Lrec:
            getlocal0
            getlocal1
            decrement_i
            callproperty fibI, 1
            getlocal0
            getlocal1
            pushbyte 2
            subtract_i
            callproperty fibI, 1
            add_i
            returnvalue
        }
        public static function fibC(n:int):int;

        // The sum of i * i for i below n, as a Number.
        public static function squaresI(n:int):Number {
            pushbyte 0
            convert_d
            setlocal2
            pushbyte 0
            setlocal3
            jump Lcheck
        Lloop:
            label
            getlocal2
            getlocal3
            getlocal3
            multiply
            add
            convert_d
            setlocal2
            inclocal_i 3
        Lcheck:
            getlocal3
            getlocal1
            iflt Lloop
            getlocal2
            returnvalue
        }
        public static function squaresC(n:int):Number;

        // "0,1,2,…," by the generic add.
        public static function digitsI(n:int):String {
            pushstring ""
            setlocal2
            pushbyte 0
            setlocal3
            jump Lcheck
        Lloop:
            label
            getlocal2
            getlocal3
            add
            pushstring ","
            add
            coerce_s
            setlocal2
            inclocal_i 3
        Lcheck:
            getlocal3
            getlocal1
            iflt Lloop
            getlocal2
            returnvalue
        }
        public static function digitsC(n:int):String;

        // a + b of any two values.
        public static function addI(a:*, b:*):* {
            getlocal1
            getlocal2
            add
            returnvalue
        }
        public static function addC(a:*, b:*):*;

        // "<=", "==" and "===" of two values, as three letters t/f.
        public static function compareI(a:*, b:*):String {
            getlocal1
            getlocal2
            lessequals
            iftrue L1
            pushstring "f"
            jump L2
        L1:
            pushstring "t"
        L2:
            getlocal1
            getlocal2
            equals
            iftrue L3
            pushstring "f"
            jump L4
        L3:
            pushstring "t"
        L4:
            add
            getlocal1
            getlocal2
            strictequals
            iftrue L5
            pushstring "f"
            jump L6
        L5:
            pushstring "t"
        L6:
            add
            coerce_s
            returnvalue
        }
        public static function compareC(a:*, b:*):String;

        // o = {x: 0}; o.x += i for i below n; o.x.
        public static function propsI(n:int):* {
            pushstring "x"
            pushbyte 0
            newobject 1
            setlocal2
            pushbyte 0
            setlocal3
            jump Lcheck
        Lloop:
            label
            getlocal2
            getlocal2
            getproperty x
            getlocal3
            add
            setproperty x
            inclocal_i 3
        Lcheck:
            getlocal3
            getlocal1
            iflt Lloop
            getlocal2
            getproperty x
            returnvalue
        }
        public static function propsC(n:int):*;

        // The errorID of the error that reading v.x raises, -1 when it raises none.
        public static function readErrorI(v:*):int {
        Ltry:
            getlocal1
            getproperty x
            pop
        Lend:
            pushbyte -1
            returnvalue
        Lcatch:
            getproperty errorID
            convert_i
            returnvalue
            .try Ltry Lend Lcatch
        }
        public static function readErrorC(v:*):int;
    

        // Calls the verifier binds to the private twins of Math's and String's methods ("_" + name) and calls
        // it must not: Math.max(int, int) and substr(int, int) have twins; three arguments, a String argument
        // to Math and a Number argument to substr keep the public method.
        public static function twins(a:int, b:int, x:Number, s:String):String {
            getlex Math
            getlocal1
            getlocal2
            callproperty max, 2
            convert_s
            pushstring ","
            add
            getlex Math
            getlocal1
            getlocal2
            getlocal3
            callproperty max, 3
            add
            pushstring ","
            add
            getlex Math
            getlocal1
            getlocal 4
            callproperty min, 2
            add
            pushstring ","
            add
            getlocal 4
            getlocal1
            getlocal2
            callproperty namespace("http://tarro.org/AS3/2006/builtin")::substr, 2
            add
            pushstring ","
            add
            getlocal 4
            getlocal3
            callproperty namespace("http://tarro.org/AS3/2006/builtin")::substr, 1
            add
            returnvalue
        }
    }
}
