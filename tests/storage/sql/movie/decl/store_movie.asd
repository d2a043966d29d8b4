// The SQL store movie's document class: it keeps a database key in the encrypted local store and a
// database in the application storage directory ("app-storage:/game.db"). Without a key in the store (a
// first run) it makes a random 16-byte key, keeps it, opens the database asynchronously with it and writes
// rows in a transaction with two savepoints, one released and one rolled back to; with a key it opens the
// database and reads the rows back. Every event it hears is traced and added to `log`.
package sqlstoretest {
    import vexil.data.EncryptedLocalStore;
    import vexil.data.SQLConnection;
    import vexil.data.SQLStatement;
    import vexil.display.Sprite;
    import vexil.events.SQLErrorEvent;
    import vexil.events.SQLEvent;
    import vexil.filesystem.File;
    import vexil.utils.ByteArray;

    public class StoreMovie extends Sprite {
        public static var log:String = "";
        public var conn:SQLConnection;
        public var firstRun:Boolean;
        public var statements:Array;
        public function StoreMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            newarray 0
            setproperty statements
            getlocal0
            callpropvoid run, 0
            returnvoid
        }
        public function run():void {
            getlocal0
            pushscope
            getlex vexil.data::EncryptedLocalStore
            pushstring "db-key"
            callproperty getItem, 1
            setlocal1
            getlocal1
            pushnull
            ifne Lopen
            getlocal0
            pushtrue
            setproperty firstRun
            findpropstrict vexil.crypto::generateRandomBytes
            pushbyte 16
            callproperty vexil.crypto::generateRandomBytes, 1
            setlocal1
            getlex vexil.data::EncryptedLocalStore
            pushstring "db-key"
            getlocal1
            callpropvoid setItem, 2
        Lopen:
            getlocal0
            getlex vexil.data::SQLConnection
            construct 0
            setproperty conn
            getlocal0
            getproperty conn
            pushstring "open"
            getlocal0
            getproperty onOpen
            callpropvoid addEventListener, 2
            getlocal0
            getproperty conn
            pushstring "close"
            getlocal0
            getproperty onClose
            callpropvoid addEventListener, 2
            getlocal0
            getproperty conn
            pushstring "error"
            getlocal0
            getproperty onError
            callpropvoid addEventListener, 2
            getlocal0
            getproperty conn
            getlex vexil.filesystem::File
            pushstring "app-storage:/game.db"
            construct 1
            pushstring "create"
            pushnull
            pushfalse
            pushshort 1024
            getlocal1
            callpropvoid openAsync, 6
            returnvoid
        }
        // A statement of the connection with text and a "result" listener, kept and executed.
        public function exec(text:String, listener:Function):void {
            getlocal0
            pushscope
            getlex vexil.data::SQLStatement
            construct 0
            setlocal3
            getlocal3
            getlocal0
            getproperty conn
            setproperty sqlConnection
            getlocal3
            getlocal1
            setproperty text
            getlocal3
            pushstring "result"
            getlocal2
            callpropvoid addEventListener, 2
            getlocal0
            getproperty statements
            getlocal3
            callpropvoid push, 1
            getlocal3
            callpropvoid execute, 0
            returnvoid
        }
        public function onOpen(event:SQLEvent):void {
            getlocal0
            pushscope
            getlocal0
            pushstring "open"
            callpropvoid note, 1
            getlocal0
            getproperty firstRun
            iffalse Lread
            getlocal0
            pushstring "CREATE TABLE t (v TEXT)"
            getlocal0
            getproperty onResult
            callpropvoid exec, 2
            getlocal0
            getproperty conn
            callpropvoid begin, 0
            getlocal0
            pushstring "INSERT INTO t VALUES ('kept row')"
            getlocal0
            getproperty onResult
            callpropvoid exec, 2
            getlocal0
            getproperty conn
            callpropvoid setSavepoint, 0
            getlocal0
            pushstring "INSERT INTO t VALUES ('second row')"
            getlocal0
            getproperty onResult
            callpropvoid exec, 2
            getlocal0
            getproperty conn
            callpropvoid releaseSavepoint, 0
            getlocal0
            getproperty conn
            pushstring "undo"
            callpropvoid setSavepoint, 1
            getlocal0
            pushstring "INSERT INTO t VALUES ('undone row')"
            getlocal0
            getproperty onResult
            callpropvoid exec, 2
            getlocal0
            getproperty conn
            pushstring "undo"
            callpropvoid rollbackToSavepoint, 1
            getlocal0
            getproperty conn
            callpropvoid commit, 0
        Lread:
            getlocal0
            pushstring "SELECT group_concat(v, ',') AS v FROM (SELECT v FROM t ORDER BY rowid)"
            getlocal0
            getproperty onRows
            callpropvoid exec, 2
            getlocal0
            getproperty conn
            callpropvoid close, 0
            returnvoid
        }
        public function onResult(event:SQLEvent):void {
            getlocal0
            pushscope
            getlocal0
            pushstring "result"
            callpropvoid note, 1
            returnvoid
        }
        public function onRows(event:SQLEvent):void {
            getlocal0
            pushscope
            getlocal0
            pushstring "rows "
            getlocal1
            getproperty target
            callproperty getResult, 0
            getproperty data
            pushbyte 0
            getproperty {""}::[]
            getproperty v
            add
            callpropvoid note, 1
            returnvoid
        }
        public function onClose(event:SQLEvent):void {
            getlocal0
            pushscope
            getlocal0
            pushstring "close"
            callpropvoid note, 1
            returnvoid
        }
        public function onError(event:SQLErrorEvent):void {
            getlocal0
            pushscope
            getlocal0
            pushstring "error "
            getlocal1
            getproperty error
            getproperty errorID
            add
            callpropvoid note, 1
            returnvoid
        }
        public function note(text:String):void {
            getlocal0
            pushscope
            findpropstrict trace
            getlocal1
            callpropvoid trace, 1
            getlex sqlstoretest::StoreMovie
            dup
            getproperty log
            getlocal1
            add
            pushstring ";"
            add
            setproperty log
            returnvoid
        }
    }
}
