// HTMLLoader: a display object that would load and show a web page. There is no HTML renderer here:
// isSupported answers false, loading does nothing, and every property answers 0, false or null
// (the size included, whatever is set).
package vexil.html {
    import vexil.display.NativeWindowInitOptions;
    import vexil.display.Sprite;
    import vexil.geom.Rectangle;
    import vexil.net.URLRequest;
    import vexil.system.ApplicationDomain;

    public class HTMLLoader extends Sprite {
        public static function get isSupported():Boolean;
        public static function get swfCapability():int;
        public static function get pdfCapability():int;
        public static function createRootWindow(visible:Boolean = true, windowInitOptions:NativeWindowInitOptions = null, scrollBarsVisible:Boolean = true, bounds:Rectangle = null):HTMLLoader;
        public function load(urlRequestToLoad:URLRequest):void;
        public function loadString(htmlContent:String):void;
        public function reload():void;
        public function cancelLoad():void;
        public function historyBack():void;
        public function historyForward():void;
        public function historyGo(steps:int):void;
        public override function get width():Number;
        public override function set width(value:Number):void;
        public override function get height():Number;
        public override function set height(value:Number):void;
        public function get scrollH():Number;
        public function set scrollH(value:Number):void;
        public function get scrollV():Number;
        public function set scrollV(value:Number):void;
        public function get idleTimeout():Number;
        public function set idleTimeout(value:Number):void;
        public function get userAgent():String;
        public function set userAgent(value:String):void;
        public function get textEncodingOverride():String;
        public function set textEncodingOverride(value:String):void;
        public function get textEncodingFallback():String;
        public function set textEncodingFallback(value:String):void;
        public function get manageCookies():Boolean;
        public function set manageCookies(value:Boolean):void;
        public function get useCache():Boolean;
        public function set useCache(value:Boolean):void;
        public function get cacheResponse():Boolean;
        public function set cacheResponse(value:Boolean):void;
        public function get authenticate():Boolean;
        public function set authenticate(value:Boolean):void;
        public function get placeLoadStringContentInApplicationSandbox():Boolean;
        public function set placeLoadStringContentInApplicationSandbox(value:Boolean):void;
        public function get paintsDefaultBackground():Boolean;
        public function set paintsDefaultBackground(value:Boolean):void;
        public function get navigateInSystemBrowser():Boolean;
        public function set navigateInSystemBrowser(value:Boolean):void;
        public function get htmlHost():HTMLHost;
        public function set htmlHost(value:HTMLHost):void;
        public function get runtimeApplicationDomain():ApplicationDomain;
        public function set runtimeApplicationDomain(value:ApplicationDomain):void;
        public function get historyPosition():uint;
        public function set historyPosition(value:uint):void;
        public function get contentWidth():Number;
        public function get contentHeight():Number;
        public function get loaded():Boolean;
        public function get hasFocusableContent():Boolean;
        public function get historyLength():uint;
        public function get location():String;
        public function get window():Object;
        public function getHistoryAt(position:uint):HTMLHistoryItem;
    }
}
