// XMLUI: the properties and the accept and cancel of the authoring tool's XML dialog.
package quarnel.utils {
    [native(cls="XMLUIClass", construct="none")]
    public final class XMLUI {
        public static native function getProperty(name:String):String;
        public static native function setProperty(name:String, value:String):void;
        public static native function accept():void;
        public static native function cancel():void;
    }
}
