// PrintJob: a print job that a script starts, fills page by page and sends. Printing is not
// supported here: starting, adding and sending fail, the page and paper properties answer zero or
// null, and the job name, printer and orientation are kept in a property bag so that they read back.
package vexil.printing {
    import vexil.display.Sprite;
    import vexil.events.EventDispatcher;
    import vexil.geom.Rectangle;

    [native(cls="PrintJobClass", instance="PrintJobObject", construct="check")]
    public class PrintJob extends EventDispatcher {
        private var stubProperties:Object;

        public function PrintJob();
        public static function get isSupported():Boolean = inert(false);
        public static function get active():Boolean = inert(false);
        public static function get supportsPageSetupDialog():Boolean = inert(false);
        public static function get printers():Vector.<String> = inert(null);
        public function start():Boolean;
        public function start2(uiOptions:PrintUIOptions = null, showPrintDialog:Boolean = true):Boolean;
        public function addPage(sprite:Sprite, printArea:Rectangle = null, options:PrintJobOptions = null, frameNum:int = 0):void;
        public function send():void;
        public function showPageSetupDialog():Boolean = refuse(2037);
        public function terminate():void = empty();
        public function selectPaperSize(paperSize:String):void = empty();
        public function get copies():int = inert(0);
        public function set copies(value:int):void = empty();
        public function get firstPage():int = inert(0);
        public function get lastPage():int = inert(0);
        public function get pageWidth():int = inert(0);
        public function get pageHeight():int = inert(0);
        public function get paperWidth():int = inert(0);
        public function get paperHeight():int = inert(0);
        public function get maxPixelsPerInch():Number = inert(0);
        public function get isColor():Boolean = inert(false);
        public function get paperArea():Rectangle = inert(null);
        public function get printableArea():Rectangle = inert(null);
        public function get jobName():String;
        public function set jobName(value:String):void;
        public function get printer():String;
        public function set printer(value:String):void;
        public function get orientation():String;
        public function set orientation(value:String):void;
        private function initStubProperties():void;
        private function setStubProperty(name:String, value:*):void;
        private function getStubProperty(name:String):*;
    }
}
