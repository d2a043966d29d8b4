// The interval timers behind setInterval and setTimeout: each calls its function with the stored
// arguments on every tick. The registry holds the live timers by id (id n at index n - 1) and is
// created by the class initialiser; ids are never handed out twice.
package vexil.utils {
    import vexil.events.Event;

    internal final class SetIntervalTimer extends Timer {
        internal var id:uint;
        private var closure:Function;
        private var rest:Array;
        private static var intervals:Array;

        static function $cinit():void;
        public function SetIntervalTimer(closure:Function, delay:Number, repeats:Boolean, rest:Array);
        private function onTimer(event:Event):void;
        internal static final function clearInterval(id:uint):void;
    }

    public function setInterval(closure:Function, delay:Number, ...rest):uint;
    public function setTimeout(closure:Function, delay:Number, ...rest):uint;
    public function clearInterval(id:uint):void;
    public function clearTimeout(id:uint):void;
}
