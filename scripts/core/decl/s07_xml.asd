// Script 7: XML, XMLList and QName. Members arrive with the classes' natives; undeclared ones do not exist yet.
package {
    [index(37)]
    public final dynamic class XML {
    }

    [index(38)]
    public final dynamic class XMLList {
    }

    [native(cls="QNameClass", instance="QNameObject", construct="override")]
    [index(39)]
    public final class QName {
        public native function get localName():String;
        public native function get uri():String;

        public static const length:int = 2;
    }
    function $init():void;
}
