// PrintJobOptions: how a page is printed: as a bitmap or not, the print method and the resolution.
package vexil.printing {
    public class PrintJobOptions {
        public var printAsBitmap:Boolean = false;
        private var _printMethod:String = null;
        public var pixelsPerInch:Number = NaN;

        public function PrintJobOptions(printAsBitmap:Boolean = false);
        public function get printMethod():String;
        public function set printMethod(value:String):void;
    }
}
