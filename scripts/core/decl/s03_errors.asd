// Script 3: Error, its native subclasses and the error classes of vexil.errors, created in this order.
// An error keeps its message as given and its id as an int; errorID reads the id back. Every instance
// starts with the name of its class's prototype: "Error" for Error and the vexil.errors classes, the
// class name for the native subclasses.
package {
    function $init():void;

    [native(cls="ErrorClass", instance="ErrorObject")]
    [index(17)]
    public dynamic class Error {
        public var message:*;
        public var name:*;
        private var _errorID:int;
        public static const length:int = 1;

        public function Error(message:* = "", id:* = 0);
        public function get errorID():int;
        public native function getStackTrace():String;
        public static native function getErrorMessage(index:int):String;
        public static function throwError(type:Class, index:uint, ...rest):*;
        static function $cinit():void;

        // The prototype's toString, made by the class initializer.
        closure function toString():String;
    }

    [native(cls="ErrorSubclassClass")]
    [index(18)]
    public dynamic class DefinitionError extends Error {
        public static const length:int = 1;

        public function DefinitionError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(19)]
    public dynamic class EvalError extends Error {
        public static const length:int = 1;

        public function EvalError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(20)]
    public dynamic class RangeError extends Error {
        public static const length:int = 1;

        public function RangeError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(21)]
    public dynamic class ReferenceError extends Error {
        public static const length:int = 1;

        public function ReferenceError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(22)]
    public dynamic class SecurityError extends Error {
        public static const length:int = 1;

        public function SecurityError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(23)]
    public dynamic class SyntaxError extends Error {
        public static const length:int = 1;

        public function SyntaxError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(24)]
    public dynamic class TypeError extends Error {
        public static const length:int = 1;

        public function TypeError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(25)]
    public dynamic class URIError extends Error {
        public static const length:int = 1;

        public function URIError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(26)]
    public dynamic class VerifyError extends Error {
        public static const length:int = 1;

        public function VerifyError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(27)]
    public dynamic class UninitializedError extends Error {
        public static const length:int = 1;

        public function UninitializedError(message:* = "", id:* = 0);
        static function $cinit():void;
    }

    [native(cls="ErrorSubclassClass")]
    [index(28)]
    public dynamic class ArgumentError extends Error {
        public static const length:int = 1;

        public function ArgumentError(message:* = "", id:* = 0);
        static function $cinit():void;
    }
}

package vexil.errors {
    [index(29)]
    public dynamic class IOError extends Error {
        public function IOError(message:String = "", id:int = 0);
        static function $cinit():void;
    }

    [index(32)]
    public dynamic class EOFError extends IOError {
        public function EOFError(message:String = "", id:int = 0);
        static function $cinit():void;
    }

    [index(30)]
    public dynamic class MemoryError extends Error {
        public function MemoryError(message:String = "", id:int = 0);
        static function $cinit():void;
    }

    [index(31)]
    public dynamic class IllegalOperationError extends Error {
        public function IllegalOperationError(message:String = "", id:int = 0);
        static function $cinit():void;
    }
}
