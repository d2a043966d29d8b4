// The asynchronous-stream movie's reader: run opens "async.txt" of the documents directory with openAsync,
// each "progress" reads what arrived into the log, "complete" closes the stream and "close" ends the log.
package fstest {
    import vexil.events.Event;
    import vexil.events.ProgressEvent;
    import vexil.filesystem.File;
    import vexil.filesystem.FileStream;

    public class Reader {
        public static var log:String = "";
        public static var text:String = "";
        public static var stream:FileStream;
        public static function run():void {
            getlex vexil.filesystem::File
            getproperty documentsDirectory
            pushstring "async.txt"
            callproperty resolvePath, 1
            setlocal1
            findpropstrict vexil.filesystem::FileStream
            constructprop vexil.filesystem::FileStream, 0
            setlocal2
            getlex fstest::Reader
            getlocal2
            setproperty stream
            getlocal2
            pushstring "progress"
            getlex fstest::Reader
            getproperty onProgress
            callpropvoid addEventListener, 2
            getlocal2
            pushstring "complete"
            getlex fstest::Reader
            getproperty onComplete
            callpropvoid addEventListener, 2
            getlocal2
            pushstring "close"
            getlex fstest::Reader
            getproperty onClose
            callpropvoid addEventListener, 2
            getlocal2
            getlocal1
            pushstring "read"
            callpropvoid openAsync, 2
            returnvoid
        }
        public static function onProgress(e:ProgressEvent):void {
            getlex fstest::Reader
            dup
            getproperty log
            pushstring "progress "
            add
            getlocal1
            getproperty bytesLoaded
            add
            pushstring "/"
            add
            getlocal1
            getproperty bytesTotal
            add
            pushstring ";"
            add
            setproperty log
            getlex fstest::Reader
            dup
            getproperty text
            getlex fstest::Reader
            getproperty stream
            getlex fstest::Reader
            getproperty stream
            getproperty bytesAvailable
            callproperty readUTFBytes, 1
            add
            setproperty text
            returnvoid
        }
        public static function onComplete(e:Event):void {
            getlex fstest::Reader
            dup
            getproperty log
            pushstring "complete;"
            add
            setproperty log
            getlex fstest::Reader
            getproperty stream
            callpropvoid close, 0
            returnvoid
        }
        public static function onClose(e:Event):void {
            getlex fstest::Reader
            dup
            getproperty log
            pushstring "close;"
            add
            setproperty log
            returnvoid
        }
    }
}
