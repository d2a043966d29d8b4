// Script 21, the entry script: the language core. Object, Class and Function first (the core sets up the
// first two itself before this script runs), the value classes, the package-level functions, the
// vectors and the type descriptions.
package {
    public namespace AS3 = "http://tarro.org/AS3/2006/builtin";

    [index(0)]
    public dynamic class Object {
    }

    [native(cls="ClassClass", instance="ClassClosure")]
    [index(1)]
    public dynamic class Class {
        public native function get prototype():*;
    }

    [native(instance="FunctionObject")]
    [index(2)]
    public dynamic class Function {
    }

    [index(15)]
    internal final class MethodClosure extends Function {
    }

    [index(3)]
    public final class Namespace {
    }

    [native(cls="BooleanClass", instance="bool", construct="override")]
    [index(4)]
    public final class Boolean {
    }

    [native(cls="NumberClass", instance="double", construct="override")]
    [index(5)]
    public final class Number {
    }

    [index(6)]
    public final class int {
    }

    [index(7)]
    public final class uint {
    }

    [native(cls="StringClass", instance="String", construct="override")]
    [index(8)]
    public final class String {
    }

    [index(9)]
    public dynamic class Array {
    }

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
    [index(10)]
    public final dynamic class Vector {
    }

    [index(11)]
    internal final dynamic class Vector$object {
    }

    [index(12)]
    internal final dynamic class Vector$int {
    }

    [index(13)]
    internal final dynamic class Vector$uint {
    }

    [index(14)]
    internal final dynamic class Vector$double {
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
