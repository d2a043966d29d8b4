// An operating-system window. The application's one window belongs to the runtime: apart from its
// constructor, its stage, bounds, active and closed state and activation, every member answers a fixed value
// or does nothing.
package vexil.display {
    import vexil.events.EventDispatcher;
    import vexil.geom.Point;
    import vexil.geom.Rectangle;

    [native(cls="WindowClass", instance="WindowObject", construct="check")]
    [index(441)]
    public class NativeWindow extends EventDispatcher {
        public function NativeWindow(initOptions:NativeWindowInitOptions) = shell_ctor(_init, true);
        private native function _init(initOptions:NativeWindowInitOptions, fromScript:Boolean):void;
        public native function get stage():Stage;
        public function set title(value:String):void = empty();
        public function get title():String = inert(null);
        public function set bounds(rect:Rectangle):void = empty();
        public native function get bounds():Rectangle;
        public function get displayState():String = inert(null);
        public function minimize():void = empty();
        public function maximize():void = empty();
        public function restore():void = empty();
        public function close():void = empty();
        public native function get closed():Boolean;
        public function get visible():Boolean = inert(false);
        public function set visible(value:Boolean):void = empty();
        public function get systemChrome():String = inert(null);
        public function get transparent():Boolean = inert(false);
        public function get type():String = inert(null);
        public function get minimizable():Boolean = inert(false);
        public function get maximizable():Boolean = inert(false);
        public function get resizable():Boolean = inert(false);
        public function startMove():Boolean = inert(false);
        public function startResize(edgeOrCorner:String = "BR"):Boolean = inert(false);
        public function get minSize():Point = inert(null);
        public function set minSize(size:Point):void = empty();
        public function get maxSize():Point = inert(null);
        public function set maxSize(size:Point):void = empty();
        public function orderToFront():Boolean = inert(false);
        public function orderToBack():Boolean = inert(false);
        public function orderInFrontOf(window:NativeWindow):Boolean = inert(false);
        public function orderInBackOf(window:NativeWindow):Boolean = inert(false);
        public function get alwaysInFront():Boolean = inert(false);
        public function set alwaysInFront(value:Boolean):void = empty();
        public native function get active():Boolean;
        public native function activate():void;
        public function globalToScreen(globalPoint:Point):Point = inert(null);
        public function get menu():NativeMenu = inert(null);
        public function set menu(value:NativeMenu):void = empty();
        public function get width():Number = inert(0);
        public function set width(value:Number):void = empty();
        public function get height():Number = inert(0);
        public function set height(value:Number):void = empty();
        public function get x():Number = inert(0);
        public function set x(value:Number):void = empty();
        public function notifyUser(type:String):void = empty();
        public function get y():Number = inert(0);
        public function set y(value:Number):void = empty();
        [cppcall]
        private function _ensureZOrder():void = empty();
        [API(668)] [Version("tarro2.0")]
        public static function get isSupported():Boolean = inert(false);
        public static function get supportsMenu():Boolean = inert(false);
        public static function get supportsNotification():Boolean = inert(false);
        public static function get supportsTransparency():Boolean = inert(false);
        public static function get systemMinSize():Point = inert(null);
        public static function get systemMaxSize():Point = inert(null);
    }
}
