// An operating-system window. The application's one window belongs to the runtime: apart from its
// constructor, every member answers a fixed value or does nothing.
package vexil.display {
    import vexil.events.EventDispatcher;
    import vexil.geom.Point;
    import vexil.geom.Rectangle;

    [native(cls="WindowClass", instance="WindowObject", construct="check")]
    [index(441)]
    public class NativeWindow extends EventDispatcher {
        public function NativeWindow(initOptions:NativeWindowInitOptions);
        private native function _init(initOptions:NativeWindowInitOptions, fromScript:Boolean):void;
        public function get stage():Stage;
        public function set title(value:String):void;
        public function get title():String;
        public function set bounds(rect:Rectangle):void;
        public function get bounds():Rectangle;
        public function get displayState():String;
        public function minimize():void;
        public function maximize():void;
        public function restore():void;
        public function close():void;
        public function get closed():Boolean;
        public function get visible():Boolean;
        public function set visible(value:Boolean):void;
        public function get systemChrome():String;
        public function get transparent():Boolean;
        public function get type():String;
        public function get minimizable():Boolean;
        public function get maximizable():Boolean;
        public function get resizable():Boolean;
        public function startMove():Boolean;
        public function startResize(edgeOrCorner:String = "BR"):Boolean;
        public function get minSize():Point;
        public function set minSize(size:Point):void;
        public function get maxSize():Point;
        public function set maxSize(size:Point):void;
        public function orderToFront():Boolean;
        public function orderToBack():Boolean;
        public function orderInFrontOf(window:NativeWindow):Boolean;
        public function orderInBackOf(window:NativeWindow):Boolean;
        public function get alwaysInFront():Boolean;
        public function set alwaysInFront(value:Boolean):void;
        public function get active():Boolean;
        public function activate():void;
        public function globalToScreen(globalPoint:Point):Point;
        public function get menu():NativeMenu;
        public function set menu(value:NativeMenu):void;
        public function get width():Number;
        public function set width(value:Number):void;
        public function get height():Number;
        public function set height(value:Number):void;
        public function get x():Number;
        public function set x(value:Number):void;
        public function notifyUser(type:String):void;
        public function get y():Number;
        public function set y(value:Number):void;
        [cppcall]
        private function _ensureZOrder():void;
        [API(668)] [Version("tarro2.0")]
        public static function get isSupported():Boolean;
        public static function get supportsMenu():Boolean;
        public static function get supportsNotification():Boolean;
        public static function get supportsTransparency():Boolean;
        public static function get systemMinSize():Point;
        public static function get systemMaxSize():Point;
    }
}
