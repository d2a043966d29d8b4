// StyleSheet: named text styles for classic text fields. The style table (_css) holds copies of the
// styles as given; the format table (_styles, kept by the native object and read by the text fields)
// holds the TextFormat derived from each style. The CSS reader and the refresh of the fields are native.
package vexil.text {
    import vexil.events.EventDispatcher;

    [native(cls="StyleSheetClass", instance="StyleSheetObject")]
    public class StyleSheet extends EventDispatcher {
        private var _css:Object;

        public function StyleSheet();
        public function getStyle(styleName:String):Object;
        public function setStyle(styleName:String, styleObject:Object):void;
        public function clear():void;
        public function get styleNames():Array;
        public function transform(formatObject:Object):TextFormat;
        public function parseCSS(CSSText:String):void;
        private function doTransform(n:String):void;
        private function _copy(o:*):Object;
        private native function get _styles():Object;
        private native function set _styles(styles:Object):void;
        private native function _update():void;
        private native function _parseCSSInternal(cssText:String):Object;
        private native function _parseCSSFontFamily(fontFamily:String):String;
        private native function _parseColor(color:String):uint;
    }
}
