// Script 21, the entry script: the language core. Object, Class and Function first (the core sets up the
// first two itself before this script runs), the value classes, the package-level functions, the
// vectors and the type descriptions.
package {
    public namespace AS3 = "http://tarro.org/AS3/2006/builtin";
    function $init():void;

    [native(cls="ObjectClass", construct="override")]
    [index(0)]
    public dynamic class Object {
        public function Object();
        AS3 function isPrototypeOf(V:* = undefined):Boolean;
        AS3 function hasOwnProperty(V:* = undefined):Boolean;
        AS3 function propertyIsEnumerable(V:* = undefined):Boolean;
        public static const length:int = 1;
        private static native function _hasOwnProperty(o:*, name:String):Boolean;
        private static native function _propertyIsEnumerable(o:*, name:String):Boolean;
        protected static native function _setPropertyIsEnumerable(o:*, name:String, enumerable:Boolean):void;
        private static native function _isPrototypeOf(o:*, V:*):Boolean;
        private static native function _toString(o:*):String;
        protected static function _dontEnumPrototype(proto:Object):void;
        internal static function init():*;
        private static function _init():*;
        static function $cinit():void;

        // The functions _init puts on the prototype.
        closure function hasOwnProperty(V:* = undefined):Boolean;
        closure function propertyIsEnumerable(V:* = undefined):Boolean;
        closure function setPropertyIsEnumerable(name:String, enumerable:Boolean):void;
        closure function isPrototypeOf(V:* = undefined):Boolean;
        closure function toString():String;
        closure function valueOf():*;
    }

    [native(cls="ClassClass", instance="ClassClosure", construct="instance")]
    [index(1)]
    public dynamic class Class {
        public function Class();
        public final native function get prototype():*;
        public static const length:int = 1;
        static function $cinit():void;
    }

    [native(cls="FunctionClass", instance="FunctionObject", construct="instance")]
    [index(2)]
    public dynamic class Function {
        public function Function();
        public native function get prototype():*;
        public native function set prototype(p:*):void;
        public native function get length():int;
        AS3 native function call(thisArg:* = undefined, ...rest):*;
        AS3 native function apply(thisArg:* = undefined, argArray:* = undefined):*;
        public static const length:int = 1;
        private static function createEmptyFunction():Function;
        static function $cinit():void;

        // The functions the class initializer puts on the prototype, and the body of empty functions.
        closure function toString():String;
        closure function call(thisArg:* = undefined, ...args):*;
        closure function apply(thisArg:* = undefined, argArray:* = undefined):*;
        closure function empty():*;
    }

    [native(cls="MethodClosureClass", instance="MethodClosure", construct="instance")]
    [index(15)]
    internal final class MethodClosure extends Function {
        public function MethodClosure();
        override public function get prototype():*;
        override public function set prototype(p:*):void;
        static function $cinit():void;
    }

    [native(cls="NamespaceClass", instance="Namespace", construct="override")]
    [index(3)]
    public final class Namespace {
        public static const length:* = 2;

        public function Namespace(prefixValue:* = undefined, uriValue:* = undefined);
        public native function get prefix():*;
        public native function get uri():String;
        AS3 function valueOf():String;
        AS3 function toString():String;
        static function $cinit():void;

        // The functions the class initializer puts on the prototype.
        closure function valueOf():*;
        closure function toString():*;
    }

    [native(cls="BooleanClass", instance="bool", construct="override")]
    [index(4)]
    public final class Boolean {
        public static const length:int = 1;

        public function Boolean(value:* = undefined);
        AS3 function toString():String;
        AS3 function valueOf():Boolean;
        static function $cinit():void;

        // The functions the class initializer puts on the prototype.
        closure function toString():String;
        closure function valueOf():Boolean;
    }

    [native(cls="NumberClass", instance="double", construct="override")]
    [index(5)]
    public final class Number {
        public static const length:int = 1;
        public static const NaN:Number = NaN;
        public static const NEGATIVE_INFINITY:Number = -Infinity;
        public static const POSITIVE_INFINITY:Number = Infinity;
        public static const MIN_VALUE:Number = 5e-324;
        public static const MAX_VALUE:Number = 1.7976931348623157e+308;
        public static const E:Number = 2.718281828459045;
        public static const LN10:Number = 2.302585092994046;
        public static const LN2:Number = 0.6931471805599453;
        public static const LOG10E:Number = 0.4342944819032518;
        public static const LOG2E:Number = 1.4426950408889634;
        public static const PI:Number = 3.141592653589793;
        public static const SQRT1_2:Number = 0.7071067811865476;
        public static const SQRT2:Number = 1.4142135623730951;
        private static const DTOSTR_FIXED:int = 1;
        private static const DTOSTR_PRECISION:int = 2;
        private static const DTOSTR_EXPONENTIAL:int = 3;

        private static native function _convert(n:Number, precision:int, mode:int):String;
        private static native function _numberToString(n:Number, radix:int):String;
        private static native function _minValue():Number;
        public static native function abs(x:Number):Number;
        public static native function acos(x:Number):Number;
        public static native function asin(x:Number):Number;
        public static native function atan(x:Number):Number;
        public static native function atan2(y:Number, x:Number):Number;
        public static native function ceil(x:Number):Number;
        public static native function cos(x:Number):Number;
        public static native function exp(x:Number):Number;
        public static native function floor(x:Number):Number;
        public static native function log(x:Number):Number;
        public static native function pow(x:Number, y:Number):Number;
        public static native function random():Number;
        public static native function round(x:Number):Number;
        public static native function sin(x:Number):Number;
        public static native function sqrt(x:Number):Number;
        public static native function tan(x:Number):Number;
        public static native function min(x:Number = Infinity, y:Number = Infinity, ...rest):Number;
        public static native function max(x:Number = -Infinity, y:Number = -Infinity, ...rest):Number;

        public function Number(value:* = 0);
        AS3 function toString(radix:* = 10):String;
        AS3 function valueOf():Number;
        AS3 function toExponential(p:* = 0):String;
        AS3 function toPrecision(p:* = 0):String;
        AS3 function toFixed(p:* = 0):String;
        static function $cinit():void;

        // The functions the class initializer puts on the prototype.
        closure function toString(radix:* = 10):String;
        closure function valueOf():*;
        closure function toExponential(p:* = 0):String;
        closure function toPrecision(p:* = 0):String;
        closure function toFixed(p:* = 0):String;
    }

    [native(cls="IntClass", instance="int32_t", construct="override")]
    [index(6)]
    public final class int {
        public static const MIN_VALUE:int = -2147483648;
        public static const MAX_VALUE:int = 2147483647;
        public static const length:int = 1;

        public function int(value:* = 0);
        AS3 function toString(radix:* = 10):String;
        AS3 function valueOf():int;
        AS3 function toExponential(p:* = 0):String;
        AS3 function toPrecision(p:* = 0):String;
        AS3 function toFixed(p:* = 0):String;
        static function $cinit():void;

        // The functions the class initializer puts on the prototype.
        closure function toString(radix:* = 10):String;
        closure function valueOf():*;
        closure function toExponential(p:* = 0):String;
        closure function toPrecision(p:* = 0):String;
        closure function toFixed(p:* = 0):String;
    }

    [native(cls="UIntClass", instance="uint32_t", construct="override")]
    [index(7)]
    public final class uint {
        public static const MIN_VALUE:uint = 0;
        public static const MAX_VALUE:uint = 4294967295;
        public static const length:int = 1;

        public function uint(value:* = 0);
        AS3 function toString(radix:* = 10):String;
        AS3 function valueOf():uint;
        AS3 function toExponential(p:* = 0):String;
        AS3 function toPrecision(p:* = 0):String;
        AS3 function toFixed(p:* = 0):String;
        static function $cinit():void;

        // The functions the class initializer puts on the prototype.
        closure function toString(radix:* = 10):String;
        closure function valueOf():*;
        closure function toExponential(p:* = 0):String;
        closure function toPrecision(p:* = 0):String;
        closure function toFixed(p:* = 0):String;
    }

    [native(cls="StringClass", instance="String", construct="override")]
    [index(8)]
    public final class String {
        public native function get length():int;
        private native function _indexOf(s:String, i:int = 0):int;
        AS3 native function indexOf(s:String = "undefined", i:Number = 0):int;
        private native function _lastIndexOf(s:String, i:int = 2147483647):int;
        AS3 native function lastIndexOf(s:String = "undefined", i:Number = 2147483647):int;
        AS3 native function charAt(i:Number = 0):String;
        AS3 native function charCodeAt(i:Number = 0):Number;
        AS3 function concat(...rest):String;
        AS3 native function localeCompare(other:* = undefined):int;
        AS3 function match(pattern:* = undefined):Array;
        AS3 function replace(pattern:* = undefined, replacement:* = undefined):String;
        AS3 function search(pattern:* = undefined):int;
        private native function _slice(start:int = 0, end:int = 2147483647):String;
        AS3 native function slice(start:Number = 0, end:Number = 2147483647):String;
        AS3 function split(delimiter:* = undefined, limit:* = 4294967295):Array;
        private native function _substring(start:int = 0, end:int = 2147483647):String;
        AS3 native function substring(start:Number = 0, end:Number = 2147483647):String;
        private native function _substr(start:int = 0, length:int = 2147483647):String;
        AS3 native function substr(start:Number = 0, length:Number = 2147483647):String;
        AS3 native function toLowerCase():String;
        AS3 function toLocaleLowerCase():String;
        AS3 native function toUpperCase():String;
        AS3 function toLocaleUpperCase():String;
        AS3 function toString():String;
        AS3 function valueOf():String;

        public static const length:int = 1;
        AS3 static native function fromCharCode(...rest):String;
        private static native function _match(s:String, pattern:*):Array;
        private static native function _replace(s:String, pattern:*, replacement:*):String;
        private static native function _search(s:String, pattern:*):int;
        private static native function _split(s:String, delimiter:*, limit:uint):Array;

        public function String(value:* = "");
        static function $cinit():void;

        // The functions the class initialiser puts on the class object and the prototype, in its order.
        closure function fromCharCode(...codes):String;
        closure function indexOf(s:String = "undefined", i:Number = 0):int;
        closure function lastIndexOf(s:String = "undefined", i:Number = 2147483647):int;
        closure function charAt(i:Number = 0):String;
        closure function charCodeAt(i:Number = 0):Number;
        closure function concat(...rest):String;
        closure function localeCompare(other:* = undefined):int;
        closure function match(pattern:* = undefined):Array;
        closure function replace(pattern:* = undefined, replacement:* = undefined):String;
        closure function search(pattern:* = undefined):int;
        closure function slice(start:Number = 0, end:Number = 2147483647):String;
        closure function split(delimiter:* = undefined, limit:* = 4294967295):Array;
        closure function substring(start:Number = 0, end:Number = 2147483647):String;
        closure function substr(start:Number = 0, length:Number = 2147483647):String;
        closure function toLowerCase():String;
        closure function toUpperCase():String;
        closure function toString():String;
        closure function valueOf():String;
    }

    [native(cls="ArrayClass", instance="ArrayObject")]
    [index(9)]
    public dynamic class Array {
        public static const CASEINSENSITIVE:uint = 1;
        public static const DESCENDING:uint = 2;
        public static const UNIQUESORT:uint = 4;
        public static const RETURNINDEXEDARRAY:uint = 8;
        public static const NUMERIC:uint = 16;
        public static const length:int = 1;

        private static function _join(o:*, sep:*):String;
        private static native function _pop(o:*):*;
        private static native function _reverse(o:*):*;
        private static native function _concat(o:*, args:Array):Array;
        private static native function _shift(o:*):*;
        private static native function _slice(o:*, A:Number, B:Number):Array;
        private static native function _unshift(o:*, args:Array):uint;
        private static native function _splice(o:*, args:Array):Array;
        private static native function _sort(o:*, args:Array):*;
        private static native function _sortOn(o:*, names:*, options:*):*;
        private static native function _indexOf(o:*, searchElement:*, fromIndex:int):int;
        private static native function _lastIndexOf(o:*, searchElement:*, fromIndex:int = 0):int;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _filter(o:*, callback:Function, thisObject:*):Array;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _map(o:*, callback:Function, thisObject:*):Array;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;

        public function Array(...args);
        [API(708)]
        AS3 native function insertAt(index:int, element:*):void;
        [API(708)]
        AS3 native function removeAt(index:int):*;
        public native function get length():uint;
        public native function set length(newLength:uint):void;
        private function set_length(value:*, fallback:uint):*;
        AS3 function join(sep:* = undefined):String;
        AS3 native function pop():*;
        AS3 native function push(...args):uint;
        AS3 function reverse():Array;
        AS3 function concat(...args):Array;
        AS3 function shift():*;
        AS3 function slice(A:* = 0, B:* = 4294967295):Array;
        AS3 native function unshift(...args):uint;
        AS3 function splice(...args):*;
        AS3 function sort(...args):*;
        AS3 function sortOn(names:*, options:* = 0, ...ignored):*;
        AS3 function indexOf(searchElement:*, fromIndex:* = 0):int;
        AS3 function lastIndexOf(searchElement:*, fromIndex:* = 2147483647):int;
        AS3 function every(callback:Function, thisObject:* = null):Boolean;
        AS3 function some(callback:Function, thisObject:* = null):Boolean;
        AS3 function filter(callback:Function, thisObject:* = null):Array;
        AS3 function map(callback:Function, thisObject:* = null):Array;
        AS3 function forEach(callback:Function, thisObject:* = null):void;
        static function $cinit():void;

        // The functions the class initialiser puts on the prototype, in its order.
        closure function join(sep:* = undefined):String;
        closure function pop():*;
        closure function toString():String;
        closure function toLocaleString():String;
        closure function push(...args):uint;
        closure function reverse():*;
        closure function concat(...args):Array;
        closure function shift():*;
        closure function slice(A:* = 0, B:* = 4294967295):Array;
        closure function unshift(...args):uint;
        closure function splice(...args):*;
        closure function sort(...args):*;
        closure function sortOn(names:*, options:* = 0, ...ignored):*;
        closure function indexOf(searchElement:*, fromIndex:* = 0):int;
        closure function lastIndexOf(searchElement:*, fromIndex:* = 2147483647):int;
        closure function every(callback:Function, thisObject:* = null):Boolean;
        closure function filter(callback:Function, thisObject:* = null):Array;
        closure function forEach(callback:Function, thisObject:* = null):void;
        closure function map(callback:Function, thisObject:* = null):Array;
        closure function some(callback:Function, thisObject:* = null):Boolean;
    }

    [API(712)]
    public native function bugzilla(n:int):Boolean;
    public native function decodeURI(uri:String = "undefined"):String;
    public native function decodeURIComponent(uri:String = "undefined"):String;
    public native function encodeURI(uri:String = "undefined"):String;
    public native function encodeURIComponent(uri:String = "undefined"):String;
    public native function isNaN(n:Number = NaN):Boolean;
    public native function isFinite(n:Number = NaN):Boolean;
    public native function parseInt(s:String = "NaN", radix:int = 0):Number;
    public native function parseFloat(str:String = "NaN"):Number;
    public native function escape(s:String = "undefined"):String;
    public native function unescape(s:String = "undefined"):String;
    public native function isXMLName(str:* = undefined):Boolean;

    public const NaN:Number = NaN;
    public const Infinity:Number = Infinity;
    public const undefined:* = undefined;
}

package __AS3__.vec {
    namespace AS3 = "http://tarro.org/AS3/2006/builtin";

    [native(cls="VectorClass", construct="override")]
    [index(10)]
    public final dynamic class Vector {
        public function Vector();
        static function $cinit():void;
    }

    [native(cls="ObjectVectorClass", instance="ObjectVectorObject", construct="override")]
    [index(11)]
    internal final dynamic class Vector$object {
        public function Vector$object(length:uint = 0, fixed:Boolean = false);
        private native function newThisType():Vector$object;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function set fixed(f:Boolean):void;
        public native function get fixed():Boolean;
        AS3 function toString():String;
        AS3 function toLocaleString():String;
        AS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        AS3 function every(checker:Function, thisObj:Object = null):Boolean;
        AS3 function forEach(eacher:Function, thisObj:Object = null):void;
        AS3 function map(mapper:Function, thisObj:Object = null):*;
        AS3 native function push(...rest):uint;
        private native function _reverse():void;
        AS3 function some(checker:*, thisObj:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:Object, offset:uint):void;
        AS3 native function unshift(...rest):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(val:Number, len:uint):uint;
        AS3 function concat(...rest):Vector$object;
        AS3 function filter(checker:Function, thisObj:Object = null):Vector$object;
        AS3 native function pop():*;
        AS3 function reverse():Vector$object;
        AS3 native function shift():*;
        AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$object;
        AS3 function sort(comparefn:*):Vector$object;
        AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$object;
        [API(708)]
        AS3 native function insertAt(index:int, element:Object):void;
        [API(708)]
        AS3 native function removeAt(index:int):*;
        AS3 function indexOf(value:Object, from:Number = 0):Number;
        AS3 function lastIndexOf(value:Object, from:Number = 2147483647):Number;
        public static function castToThisType(item:*):Vector$object;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(o:*, args:Array):*;
        static function $cinit():void;

        // The functions the class initialiser puts on the prototype, in its order (sort's typed result
        // keeps its comparison argument required: an untyped function takes missing arguments as undefined).
        closure function push(...args):uint;
        closure function toString():String;
        closure function toLocaleString():String;
        closure function join(sep:* = undefined):String;
        closure function concat(...args):*;
        closure function every(fn:*, thisObj:* = undefined):Boolean;
        closure function filter(fn:*, thisObj:* = undefined):*;
        closure function forEach(fn:*, thisObj:* = undefined):void;
        closure function indexOf(value:*, from:* = undefined):Number;
        closure function lastIndexOf(value:*, from:* = undefined):Number;
        closure function map(fn:*, thisObj:* = undefined):*;
        closure function pop():*;
        closure function reverse():*;
        closure function shift():*;
        closure function slice(start:* = undefined, end:* = undefined):*;
        closure function some(fn:*, thisObj:* = undefined):Boolean;
        closure function sort(compare:*):Object;
        closure function splice(start:*, deleteCount:*, ...items):*;
        closure function unshift(...args):uint;
    }

    [native(cls="IntVectorClass", instance="IntVectorObject", construct="override")]
    [index(12)]
    internal final dynamic class Vector$int {
        public function Vector$int(length:uint = 0, fixed:Boolean = false);
        private native function newThisType():Vector$int;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function set fixed(f:Boolean):void;
        public native function get fixed():Boolean;
        AS3 function toString():String;
        AS3 function toLocaleString():String;
        AS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        AS3 function every(checker:Function, thisObj:Object = null):Boolean;
        AS3 function forEach(eacher:Function, thisObj:Object = null):void;
        AS3 function map(mapper:Function, thisObj:Object = null):*;
        AS3 native function push(...rest):uint;
        private native function _reverse():void;
        AS3 function some(checker:*, thisObj:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:Object, offset:uint):void;
        AS3 native function unshift(...rest):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(val:Number, len:uint):uint;
        AS3 function concat(...rest):Vector$int;
        AS3 function filter(checker:Function, thisObj:Object = null):Vector$int;
        AS3 native function pop():int;
        AS3 function reverse():Vector$int;
        AS3 native function shift():int;
        AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$int;
        AS3 function sort(comparefn:*):Vector$int;
        AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$int;
        [API(708)]
        AS3 native function insertAt(index:int, element:int):void;
        [API(708)]
        AS3 native function removeAt(index:int):int;
        AS3 function indexOf(value:int, from:Number = 0):Number;
        AS3 function lastIndexOf(value:int, from:Number = 2147483647):Number;
        public static function castToThisType(item:*):Vector$int;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(o:*, args:Array):*;
        static function $cinit():void;

        // The functions the class initialiser puts on the prototype, in its order (sort's typed result
        // keeps its comparison argument required: an untyped function takes missing arguments as undefined).
        closure function push(...args):uint;
        closure function toString():String;
        closure function toLocaleString():String;
        closure function join(sep:* = undefined):String;
        closure function concat(...args):*;
        closure function every(fn:*, thisObj:* = undefined):Boolean;
        closure function filter(fn:*, thisObj:* = undefined):*;
        closure function forEach(fn:*, thisObj:* = undefined):void;
        closure function indexOf(value:*, from:* = undefined):Number;
        closure function lastIndexOf(value:*, from:* = undefined):Number;
        closure function map(fn:*, thisObj:* = undefined):*;
        closure function pop():*;
        closure function reverse():*;
        closure function shift():*;
        closure function slice(start:* = undefined, end:* = undefined):*;
        closure function some(fn:*, thisObj:* = undefined):Boolean;
        closure function sort(compare:*):Object;
        closure function splice(start:*, deleteCount:*, ...items):*;
        closure function unshift(...args):uint;
    }

    [native(cls="UIntVectorClass", instance="UIntVectorObject", construct="override")]
    [index(13)]
    internal final dynamic class Vector$uint {
        public function Vector$uint(length:uint = 0, fixed:Boolean = false);
        private native function newThisType():Vector$uint;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function set fixed(f:Boolean):void;
        public native function get fixed():Boolean;
        AS3 function toString():String;
        AS3 function toLocaleString():String;
        AS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        AS3 function every(checker:Function, thisObj:Object = null):Boolean;
        AS3 function forEach(eacher:Function, thisObj:Object = null):void;
        AS3 function map(mapper:Function, thisObj:Object = null):*;
        AS3 native function push(...rest):uint;
        private native function _reverse():void;
        AS3 function some(checker:*, thisObj:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:Object, offset:uint):void;
        AS3 native function unshift(...rest):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(val:Number, len:uint):uint;
        AS3 function concat(...rest):Vector$uint;
        AS3 function filter(checker:Function, thisObj:Object = null):Vector$uint;
        AS3 native function pop():uint;
        AS3 function reverse():Vector$uint;
        AS3 native function shift():uint;
        AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$uint;
        AS3 function sort(comparefn:*):Vector$uint;
        AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$uint;
        [API(708)]
        AS3 native function insertAt(index:int, element:uint):void;
        [API(708)]
        AS3 native function removeAt(index:uint):uint;
        AS3 function indexOf(value:uint, from:Number = 0):Number;
        AS3 function lastIndexOf(value:uint, from:Number = 2147483647):Number;
        public static function castToThisType(item:*):Vector$uint;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(o:*, args:Array):*;
        static function $cinit():void;

        // The functions the class initialiser puts on the prototype, in its order (sort's typed result
        // keeps its comparison argument required: an untyped function takes missing arguments as undefined).
        closure function push(...args):uint;
        closure function toString():String;
        closure function toLocaleString():String;
        closure function join(sep:* = undefined):String;
        closure function concat(...args):*;
        closure function every(fn:*, thisObj:* = undefined):Boolean;
        closure function filter(fn:*, thisObj:* = undefined):*;
        closure function forEach(fn:*, thisObj:* = undefined):void;
        closure function indexOf(value:*, from:* = undefined):Number;
        closure function lastIndexOf(value:*, from:* = undefined):Number;
        closure function map(fn:*, thisObj:* = undefined):*;
        closure function pop():*;
        closure function reverse():*;
        closure function shift():*;
        closure function slice(start:* = undefined, end:* = undefined):*;
        closure function some(fn:*, thisObj:* = undefined):Boolean;
        closure function sort(compare:*):Object;
        closure function splice(start:*, deleteCount:*, ...items):*;
        closure function unshift(...args):uint;
    }

    [native(cls="DoubleVectorClass", instance="DoubleVectorObject", construct="override")]
    [index(14)]
    internal final dynamic class Vector$double {
        public function Vector$double(length:uint = 0, fixed:Boolean = false);
        private native function newThisType():Vector$double;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function set fixed(f:Boolean):void;
        public native function get fixed():Boolean;
        AS3 function toString():String;
        AS3 function toLocaleString():String;
        AS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        AS3 function every(checker:Function, thisObj:Object = null):Boolean;
        AS3 function forEach(eacher:Function, thisObj:Object = null):void;
        AS3 function map(mapper:Function, thisObj:Object = null):*;
        AS3 native function push(...rest):uint;
        private native function _reverse():void;
        AS3 function some(checker:*, thisObj:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:Object, offset:uint):void;
        AS3 native function unshift(...rest):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(val:Number, len:uint):uint;
        AS3 function concat(...rest):Vector$double;
        AS3 function filter(checker:Function, thisObj:Object = null):Vector$double;
        AS3 native function pop():Number;
        AS3 function reverse():Vector$double;
        AS3 native function shift():Number;
        AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$double;
        AS3 function sort(comparefn:*):Vector$double;
        AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$double;
        [API(708)]
        AS3 native function insertAt(index:int, element:Number):void;
        [API(708)]
        AS3 native function removeAt(index:int):Number;
        AS3 function indexOf(value:Number, from:Number = 0):Number;
        AS3 function lastIndexOf(value:Number, from:Number = 2147483647):Number;
        public static function castToThisType(item:*):Vector$double;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(o:*, args:Array):*;
        static function $cinit():void;

        // The functions the class initialiser puts on the prototype, in its order (sort's typed result
        // keeps its comparison argument required: an untyped function takes missing arguments as undefined).
        closure function push(...args):uint;
        closure function toString():String;
        closure function toLocaleString():String;
        closure function join(sep:* = undefined):String;
        closure function concat(...args):*;
        closure function every(fn:*, thisObj:* = undefined):Boolean;
        closure function filter(fn:*, thisObj:* = undefined):*;
        closure function forEach(fn:*, thisObj:* = undefined):void;
        closure function indexOf(value:*, from:* = undefined):Number;
        closure function lastIndexOf(value:*, from:* = undefined):Number;
        closure function map(fn:*, thisObj:* = undefined):*;
        closure function pop():*;
        closure function reverse():*;
        closure function shift():*;
        closure function slice(start:* = undefined, end:* = undefined):*;
        closure function some(fn:*, thisObj:* = undefined):Boolean;
        closure function sort(compare:*):Object;
        closure function splice(start:*, deleteCount:*, ...items):*;
        closure function unshift(...args):uint;
    }
}

package korvex {
    internal native function describeTypeJSON(o:*, flags:uint):Object;

    internal const extendsXml:XML;
    internal const implementsXml:XML;
    internal const constructorXml:XML;
    internal const constantXml:XML;
    internal const variableXml:XML;
    internal const accessorXml:XML;
    internal const methodXml:XML;
    internal const parameterXml:XML;
    internal const metadataXml:XML;
    internal const argXml:XML;
    internal const typeXml:XML;
    internal const factoryXml:XML;

    internal function describeParams(x:XML, parameters:Object):void;
    internal function describeMetadata(x:XML, metadata:Array):void;
    internal function finish(e:XML, i:Object):void;
    internal function describeTraits(x:XML, traits:Object):void;

    public const HIDE_NSURI_METHODS:uint = 1;
    public const INCLUDE_BASES:uint = 2;
    public const INCLUDE_INTERFACES:uint = 4;
    public const INCLUDE_VARIABLES:uint = 8;
    public const INCLUDE_ACCESSORS:uint = 16;
    public const INCLUDE_METHODS:uint = 32;
    public const INCLUDE_METADATA:uint = 64;
    public const INCLUDE_CONSTRUCTOR:uint = 128;
    public const INCLUDE_TRAITS:uint = 256;
    public const USE_ITRAITS:uint = 512;
    public const HIDE_OBJECT:uint = 1024;
    public const VEXIL10_FLAGS:uint = 1535;

    public function describeType(value:*, flags:uint):XML;
    public native function getQualifiedClassName(value:*):String;
    public native function getQualifiedSuperclassName(value:*):String;
}
