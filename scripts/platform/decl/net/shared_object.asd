// Local and remote shared objects. Apart from setProperty and flush, the compiled members pass their
// operation to the generic native invoke with one of the operation numbers below.
package vexil.net {
    import vexil.events.EventDispatcher;

    [native(cls="SharedObjectClass", instance="SharedObjectObject")]
    [index(429)]
    [Event(name="sync", type="vexil.events.SyncEvent")]
    [Event(name="netStatus", type="vexil.events.NetStatusEvent")]
    [Event(name="asyncError", type="vexil.events.AsyncErrorEvent")]
    public class SharedObject extends EventDispatcher {
        private static const kConnect:uint = 0;
        private static const kSend:uint = 1;
        private static const kFlush:uint = 2;
        private static const kClose:uint = 3;
        private static const kGetSize:uint = 4;
        private static const kSetFps:uint = 5;
        private static const kClear:uint = 6;
        // The class initialiser writes the operation numbers again as properties of the class object.
        static function $cinit():void;
        public function SharedObject() = base_ctor();
        public static native function deleteAll(url:String):int;
        public static native function getDiskUsage(url:String):int;
        public static native function getLocal(name:String, localPath:String = null, secure:Boolean = false):SharedObject;
        public static native function getRemote(name:String, remotePath:String = null, persistence:Object = false, secure:Boolean = false):SharedObject;
        public static native function get defaultObjectEncoding():uint;
        public static native function set defaultObjectEncoding(version:uint):void;
        private static native function get preventBackupImpl():Boolean;
        private static native function set preventBackupImpl(value:Boolean):void;
        [API(689)]
        public static function get preventBackup():Boolean = forward(get preventBackupImpl);
        [API(689)]
        public static function set preventBackup(value:Boolean):void = forward(set preventBackupImpl);
        public native function get data():Object;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function setDirty(propertyName:String):void;
        private native function invoke(index:uint, ...args):*;
        private native function invokeWithArgsArray(index:uint, args:Array):*;
        public function connect(myConnection:NetConnection, params:String = null):void;
        public function close():void = invoke_forward(invoke, kClose);
        public function flush(minDiskSpace:int = 0):String;
        public function get size():uint = invoke_forward(invoke, kGetSize, uint);
        public function set fps(updatesPerSecond:Number):void = invoke_forward(invoke, kSetFps);
        public function send(...args):void;
        public function clear():void = invoke_forward(invoke, kClear);
        public function setProperty(propertyName:String, value:Object = null):void;
    }
}
