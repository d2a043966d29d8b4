// IFilePromise: a file promised through a drag or a clipboard, whose data is read when it is needed.
package vexil.desktop {
    import vexil.events.ErrorEvent;
    import vexil.utils.IDataInput;

    public interface IFilePromise {
        function get relativePath():String;
        function get isAsync():Boolean;
        function open():IDataInput;
        function close():void;
        function reportError(e:ErrorEvent):void;
    }
}
