// Script 7: XML, XMLList and QName. Members arrive with the classes' natives; undeclared ones do not exist yet.
package {
    [index(37)]
    public final dynamic class XML {
    }

    [index(38)]
    public final dynamic class XMLList {
    }

    [index(39)]
    public final class QName {
    }
    function $init():void;
}
