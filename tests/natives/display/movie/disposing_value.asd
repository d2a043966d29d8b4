// A value whose conversion to a number disposes a bitmap: a native that converts its arguments while it
// works finds the bitmap without pixels afterwards.
package displaytest {
    import vexil.display.BitmapData;

    public class DisposingValue {
        public var bitmap:BitmapData;
        public function DisposingValue(bitmap:BitmapData) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty bitmap
            returnvoid
        }
        public function valueOf():Number {
            getlocal0
            pushscope
            getlocal0
            getproperty bitmap
            callpropvoid dispose, 0
            pushbyte 7
            returnvalue
        }
    }
}
