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
        public static function get isSupported():Boolean = inert(false);
        public static function get swfCapability():int = inert(3221);
        public static function get pdfCapability():int = inert(3201);
        public static function createRootWindow(visible:Boolean = true, windowInitOptions:NativeWindowInitOptions = null, scrollBarsVisible:Boolean = true, bounds:Rectangle = null):HTMLLoader = inert(null);
        public function load(urlRequestToLoad:URLRequest):void = empty();
        public function loadString(htmlContent:String):void = empty();
        public function reload():void = empty();
        public function cancelLoad():void = empty();
        public function historyBack():void = empty();
        public function historyForward():void = empty();
        public function historyGo(steps:int):void = empty();
        public override function get width():Number = inert(0);
        public override function set width(value:Number):void = empty();
        public override function get height():Number = inert(0);
        public override function set height(value:Number):void = empty();
        public function get scrollH():Number = inert(0);
        public function set scrollH(value:Number):void = empty();
        public function get scrollV():Number = inert(0);
        public function set scrollV(value:Number):void = empty();
        public function get idleTimeout():Number = inert(0);
        public function set idleTimeout(value:Number):void = empty();
        public function get userAgent():String = inert(null);
        public function set userAgent(value:String):void = empty();
        public function get textEncodingOverride():String = inert(null);
        public function set textEncodingOverride(value:String):void = empty();
        public function get textEncodingFallback():String = inert(null);
        public function set textEncodingFallback(value:String):void = empty();
        public function get manageCookies():Boolean = inert(false);
        public function set manageCookies(value:Boolean):void = empty();
        public function get useCache():Boolean = inert(false);
        public function set useCache(value:Boolean):void = empty();
        public function get cacheResponse():Boolean = inert(false);
        public function set cacheResponse(value:Boolean):void = empty();
        public function get authenticate():Boolean = inert(false);
        public function set authenticate(value:Boolean):void = empty();
        public function get placeLoadStringContentInApplicationSandbox():Boolean = inert(false);
        public function set placeLoadStringContentInApplicationSandbox(value:Boolean):void = empty();
        public function get paintsDefaultBackground():Boolean = inert(false);
        public function set paintsDefaultBackground(value:Boolean):void = empty();
        public function get navigateInSystemBrowser():Boolean = inert(false);
        public function set navigateInSystemBrowser(value:Boolean):void = empty();
        public function get htmlHost():HTMLHost = inert(null);
        public function set htmlHost(value:HTMLHost):void = empty();
        public function get runtimeApplicationDomain():ApplicationDomain = inert(null);
        public function set runtimeApplicationDomain(value:ApplicationDomain):void = empty();
        public function get historyPosition():uint = inert(0);
        public function set historyPosition(value:uint):void = empty();
        public function get contentWidth():Number = inert(0);
        public function get contentHeight():Number = inert(0);
        public function get loaded():Boolean = inert(false);
        public function get hasFocusableContent():Boolean = inert(false);
        public function get historyLength():uint = inert(0);
        public function get location():String = inert(null);
        public function get window():Object = inert(null);
        public function getHistoryAt(position:uint):HTMLHistoryItem = inert(null);
    }
}
