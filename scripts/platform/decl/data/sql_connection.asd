// A connection to a local SQL database. The compiled members check the arguments and the connection's
// state, build the transaction and savepoint texts and hand the operation to a queuing native.
package vexil.data {
    import vexil.events.EventDispatcher;
    import vexil.net.Responder;
    import vexil.utils.ByteArray;

    [native(cls="SQLConnectionClass", instance="SQLConnectionObject")]
    [API(661)]
    [Event(name="open", type="vexil.events.SQLEvent")]
    [Event(name="close", type="vexil.events.SQLEvent")]
    [Event(name="begin", type="vexil.events.SQLEvent")]
    [Event(name="commit", type="vexil.events.SQLEvent")]
    [Event(name="rollback", type="vexil.events.SQLEvent")]
    [Event(name="setSavepoint", type="vexil.events.SQLEvent")]
    [Event(name="releaseSavepoint", type="vexil.events.SQLEvent")]
    [Event(name="rollbackToSavepoint", type="vexil.events.SQLEvent")]
    [Event(name="attach", type="vexil.events.SQLEvent")]
    [Event(name="detach", type="vexil.events.SQLEvent")]
    [Event(name="analyze", type="vexil.events.SQLEvent")]
    [Event(name="deanalyze", type="vexil.events.SQLEvent")]
    [Event(name="compact", type="vexil.events.SQLEvent")]
    [Event(name="cancel", type="vexil.events.SQLEvent")]
    [Event(name="reencrypt", type="vexil.events.SQLEvent")]
    [Event(name="schema", type="vexil.events.SQLEvent")]
    [Event(name="update", type="vexil.events.SQLUpdateEvent")]
    [Event(name="insert", type="vexil.events.SQLUpdateEvent")]
    [Event(name="delete", type="vexil.events.SQLUpdateEvent")]
    [Event(name="error", type="vexil.events.SQLErrorEvent")]
    public class SQLConnection extends EventDispatcher {
        private static const SAVEPOINT_PREFIX:String = "$tarro_sp$";
        private var _allowCommitRollback:Boolean = false;
        private var _savepoints:Array;
        public function SQLConnection();
        private function checkConnected():void;
        private function checkNotInTransaction():void;
        private function checkTransactionActive():void;
        private function checkKey(key:ByteArray, reference:Object):void;
        [API(683)]
        public static function get isSupported():Boolean;
        public function open(databaseFile:Object = null, mode:String = "create", autoCompact:Boolean = false, pageSize:int = 1024, key:ByteArray = null):void;
        public function openAsync(databaseFile:Object = null, mode:String = "create", responder:Responder = null, autoCompact:Boolean = false, pageSize:int = 1024, key:ByteArray = null):void;
        public function close(responder:Responder = null):void;
        public function begin(lockType:String = null, responder:Responder = null):void;
        public function commit(responder:Responder = null):void;
        public function rollback(responder:Responder = null):void;
        public function setSavepoint(name:String = null, responder:Responder = null):void;
        public function releaseSavepoint(name:String = null, responder:Responder = null):void;
        public function rollbackToSavepoint(name:String = null, responder:Responder = null):void;
        public function attach(name:String, databaseFile:Object = null, responder:Responder = null, key:ByteArray = null):void;
        public function detach(name:String, responder:Responder = null):void;
        public function analyze(resourceName:String = null, responder:Responder = null):void;
        public function deanalyze(responder:Responder = null):void;
        public function compact(responder:Responder = null):void;
        public function cancel(responder:Responder = null):void;
        [API(663)]
        public function reencrypt(newEncryptionKey:ByteArray, responder:Responder = null):void;
        public function loadSchema(schemaType:Class = null, name:String = null, database:String = "main", detailed:Boolean = true, responder:Responder = null):void;
        public function set cacheSize(value:uint):void;
        public function set columnNameStyle(value:String):void;
        public function get columnNameStyle():String;
        public function get lastInsertRowID():Number;
        public override function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void;
        public override function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        private function getSavepointName(name:String, create:Boolean = true):String;
        private native function internalOpen(reference:Object, openMode:String, autoCompact:Boolean, pageSize:int, encryptionKey:ByteArray):void;
        private native function internalOpenAsync(reference:Object, openMode:String, responder:Responder, autoCompact:Boolean, pageSize:int, encryptionKey:ByteArray):void;
        private native function internalClose(responder:Responder):void;
        private native function internalAttach(name:String, reference:Object, responder:Responder, encryptionKey:ByteArray):void;
        private native function internalDetach(name:String, responder:Responder):void;
        private native function internalBegin(text:String, responder:Responder):void;
        private native function internalCommit(responder:Responder):void;
        private native function internalRollback(responder:Responder):void;
        private native function internalSetSavepoint(text:String, responder:Responder):void;
        private native function internalReleaseSavepoint(text:String, responder:Responder):void;
        private native function internalRollbackSavepoint(text:String, responder:Responder):void;
        private native function internalAnalyze(resourceName:String, responder:Responder):void;
        private native function internalDeanalyze(responder:Responder):void;
        private native function internalClean(responder:Responder):void;
        private native function internalRekey(newKey:ByteArray, responder:Responder):void;
        private native function internalCancel(responder:Responder):void;
        private native function internalLoadSchema(type:String, name:String, database:String, includeColumnSchema:Boolean, responder:Responder):void;
        public native function getSchemaResult():SQLSchemaResult;
        private native function internalSetCacheSize(size:uint):void;
        private native function internalSetColumnNameStyle(style:String):void;
        private native function internalGetColumnNameStyle():String;
        private native function internalGetLastInsertRowID():Number;
        private native function registerUpdateNotification():void;
        private native function unregisterUpdateNotification():void;
        public native function get connected():Boolean;
        public native function get autoCompact():Boolean;
        public native function get cacheSize():uint;
        public native function get pageSize():uint;
        public native function get inTransaction():Boolean;
        public native function get totalChanges():Number;
    }
}
