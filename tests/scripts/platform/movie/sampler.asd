// Classes and loops for the sampler's member-name enumeration: a class with a public and a private slot
// over a base with a slot and a method, and the for-each and for-in walks over getMemberNames in bytecode.
package probe {
    public class NamedBase {
        public var a:int;
        public function b():void {
            getlocal0
            pushscope
            returnvoid
        }
    }

    public class NamedDerived extends NamedBase {
        public var c:int;
        private var d:int;
    }

    public class MemberNames {
        // What a for-each over getMemberNames(o, instanceNames) yields, in order.
        public static function each(o:Object, instanceNames:Boolean):Array {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getMemberNames
            getlocal1
            getlocal2
            callproperty vexil.sampler::getMemberNames, 2
            setlocal3
            newarray 0
            setlocal 5
            pushbyte 0
            setlocal 4
            jump Lcheck
        Lbody:
            label
            getlocal 5
            getlocal3
            getlocal 4
            nextvalue
            callpropvoid push, 1
        Lcheck:
            hasnext2 3, 4
            iftrue Lbody
            getlocal 5
            returnvalue
        }
        // The names a for-in over getMemberNames(o) gives its body, then what a for-each over the same
        // object yields: [names..., "|", values...].
        public static function inThenEach(o:Object):Array {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getMemberNames
            getlocal1
            callproperty vexil.sampler::getMemberNames, 1
            setlocal2
            getlocal2
            setlocal 6
            newarray 0
            setlocal 5
            pushbyte 0
            setlocal 4
            jump Lcheck
        Lbody:
            label
            getlocal 5
            getlocal2
            getlocal 4
            nextname
            callpropvoid push, 1
        Lcheck:
            hasnext2 2, 4
            iftrue Lbody
            getlocal 5
            pushstring "|"
            callpropvoid push, 1
            pushbyte 0
            setlocal 4
            jump Lcheck2
        Lbody2:
            label
            getlocal 5
            getlocal 6
            getlocal 4
            nextvalue
            callpropvoid push, 1
        Lcheck2:
            hasnext2 6, 4
            iftrue Lbody2
            getlocal 5
            returnvalue
        }
    }
}
