// JSClipboard, the clipboard object that the HTML content bridge hands to page scripts (MIME types
// over clipboard formats, drop effects over drag options), and NativeDragManager, the static facade
// over the native drag and drop.
package vexil.desktop {
    import vexil.display.BitmapData;
    import vexil.display.InteractiveObject;
    import vexil.geom.Point;

    public class JSClipboard {
        public static const TEXT_TYPE:String = "text/plain";
        public static const HTML_TYPE:String = "text/html";
        public static const URI_LIST_TYPE:String = "text/uri-list";
        public static const BITMAP_TYPE:String = "image/x-vnd.quarnel.tarro.bitmap";
        public static const FILE_LIST_TYPE:String = "application/x-vnd.quarnel.tarro.file-list";
        private static const _dropEffectNames:Array;

        private var _writable:Boolean;
        private var _forDragging:Boolean;
        private var _propagationStopped:Boolean = false;
        private var _clipboard:Clipboard;
        private var _dragOptions:NativeDragOptions;
        private var _dropAction:String;

        public function JSClipboard(writable:Boolean, forDragging:Boolean, clipboard:Clipboard = null, dragOptions:NativeDragOptions = null);
        public function get clipboard():Clipboard;
        public function get dragOptions():NativeDragOptions;
        public function set dragOptions(value:NativeDragOptions):void;
        public function get propagationStopped():Boolean;
        public function set propagationStopped(value:Boolean):void;
        public function get effectAllowed():String;
        public function set effectAllowed(value:String):void;
        public function get dropEffect():String;
        public function set dropEffect(value:String):void;
        public function getData(mimeType:String):Object;
        public function setData(mimeType:String, data:Object):Boolean;
        public function clearData(mimeType:String):void;
        public function clearAllData():void;
        public function get types():Array;
        public static function urisFromURIList(uriList:String):Array;
        static function $cinit():void;
    }

    [native(cls="DragManagerClass", construct="none")]
    public class NativeDragManager {
        public static native function get dropAction():String;
        public static native function set dropAction(value:String):void;
        public static native function get isDragging():Boolean;
        public static native function get dragInitiator():InteractiveObject;
        public static native function get isSupported():Boolean;
        public static native function acceptDragDrop(target:InteractiveObject):void;
        public static native function doDrag(dragInitiator:InteractiveObject, clipboard:Clipboard, dragImage:BitmapData = null, offset:Point = null, allowedActions:NativeDragOptions = null):void;
    }
}
