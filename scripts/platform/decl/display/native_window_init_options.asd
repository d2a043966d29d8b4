// The creation options of a window, held in a native options record.
package vexil.display {
    [native(cls="WindowInitOptionsClass", instance="WindowInitOptionsObject")]
    [API(661)]
    [index(163)]
    public class NativeWindowInitOptions {
        public function NativeWindowInitOptions();
        public native function get systemChrome():String;
        public native function set systemChrome(value:String):void;
        public native function get transparent():Boolean;
        public native function set transparent(value:Boolean):void;
        public native function get type():String;
        public native function set type(value:String):void;
        public native function get minimizable():Boolean;
        public native function set minimizable(value:Boolean):void;
        public native function get maximizable():Boolean;
        public native function set maximizable(value:Boolean):void;
        public native function get resizable():Boolean;
        public native function set resizable(value:Boolean):void;
        [API(671)]
        public native function get owner():NativeWindow;
        [API(671)]
        public native function set owner(value:NativeWindow):void;
        [API(675)]
        public native function get renderMode():String;
        [API(675)]
        public native function set renderMode(value:String):void;
    }
}
