// The three plain error types that the runtime raises for bad movies, runaway scripts and deep
// recursion. Each constructor hands its message and id to Error's; message, name, errorID and the
// text form are Error's. The script's initialiser, after creating the three classes, names each class's
// prototype after it.
package vexil.errors {
    function $init():void;

    [index(0)]
    public dynamic class StackOverflowError extends Error {
        public function StackOverflowError(message:String = "", id:int = 0) = base_ctor(message, id);
    }

    [index(1)]
    public dynamic class ScriptTimeoutError extends Error {
        public function ScriptTimeoutError(message:String = "", id:int = 0) = base_ctor(message, id);
    }

    [index(2)]
    public dynamic class InvalidSWFError extends Error {
        public function InvalidSWFError(message:String = "", id:int = 0) = base_ctor(message, id);
    }
}
