// The telemetry natives' test movie: the calls of Telemetry and of the sampler package as a movie's code
// makes them, and command handlers that answer, throw an Error, throw a string, or give their params back.
package tlmnatives {
    import vexil.net.IDynamicPropertyOutput;
    import vexil.net.IDynamicPropertyWriter;
    import vexil.profiler.Telemetry;
    import vexil.trace.Trace;
    import vexil.sampler.clearSamples;
    import vexil.sampler.getGetterInvocationCount;
    import vexil.sampler.getInvocationCount;
    import vexil.sampler.getLexicalScopes;
    import vexil.sampler.getMasterString;
    import vexil.sampler.getSampleCount;
    import vexil.sampler.getSamples;
    import vexil.sampler.getSavedThis;
    import vexil.sampler.getSetterInvocationCount;
    import vexil.sampler.getSize;
    import vexil.sampler.isGetterSetter;
    import vexil.sampler.sampleInternalAllocs;
    import vexil.sampler.setSamplerCallback;
    import vexil.sampler.startSampling;
    import vexil.sampler.stopSampling;
    import tlmnatives.one.counted;

    public class Commands {
        public var label:String;
        public function Commands() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function get labelText():String {
            getlocal0
            pushscope
            getlocal0
            getproperty label
            returnvalue
        }
        public function reply(params:*):* {
            getlocal0
            pushscope
            pushbyte 42
            returnvalue
        }
        public static function register(name:String, handler:Function):Boolean {
            getlocal0
            pushscope
            getlex vexil.profiler::Telemetry
            getlocal1
            getlocal2
            callproperty registerCommandHandler, 2
            returnvalue
        }
        // The same call with untyped arguments: what the native's declared types make of them.
        public static function registerAny(name:*, handler:*):* {
            getlocal0
            pushscope
            getlex vexil.profiler::Telemetry
            getlocal1
            getlocal2
            callproperty registerCommandHandler, 2
            returnvalue
        }
        public static function unregister(name:String):Boolean {
            getlocal0
            pushscope
            getlex vexil.profiler::Telemetry
            getlocal1
            callproperty unregisterCommandHandler, 1
            returnvalue
        }
        public static function send(name:String, value:*):void {
            getlocal0
            pushscope
            getlex vexil.profiler::Telemetry
            getlocal1
            getlocal2
            callpropvoid sendMetric, 2
            returnvoid
        }
        public static function span(name:String, marker:Number, value:*):void {
            getlocal0
            pushscope
            getlex vexil.profiler::Telemetry
            getlocal1
            getlocal2
            getlocal3
            callpropvoid sendSpanMetric, 3
            returnvoid
        }
        public static function marker():Number {
            getlocal0
            pushscope
            getlex vexil.profiler::Telemetry
            getproperty spanMarker
            returnvalue
        }
        public static function connected():Boolean {
            getlocal0
            pushscope
            getlex vexil.profiler::Telemetry
            getproperty connected
            returnvalue
        }
        public static function sampleCount():Number {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getSampleCount
            callproperty vexil.sampler::getSampleCount, 0
            returnvalue
        }
        public static function sizeOf(value:*):Number {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getSize
            getlocal1
            callproperty vexil.sampler::getSize, 1
            returnvalue
        }
        public static function accessor(o:*, name:*):Boolean {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::isGetterSetter
            getlocal1
            getlocal2
            callproperty vexil.sampler::isGetterSetter, 2
            returnvalue
        }
        public static function scopes(f:Function):* {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getLexicalScopes
            getlocal1
            callproperty vexil.sampler::getLexicalScopes, 1
            returnvalue
        }
        public static function master(s:String):* {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getMasterString
            getlocal1
            callproperty vexil.sampler::getMasterString, 1
            returnvalue
        }
        public static function savedThis(f:Function):* {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getSavedThis
            getlocal1
            callproperty vexil.sampler::getSavedThis, 1
            returnvalue
        }
        public static function start():void {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::startSampling
            callpropvoid vexil.sampler::startSampling, 0
            returnvoid
        }
        public static function stop():void {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::stopSampling
            callpropvoid vexil.sampler::stopSampling, 0
            returnvoid
        }
        public static var fullCalls:int;
        public static var traceCalls:int;
        public static var tracedFile:*;
        public static var tracedLine:*;
        public static var tracedMethod:*;
        // A trace listener: counts its calls and keeps the last one's file, line and method name.
        public static function listen(file:*, line:*, method:*, args:*):void {
            getlocal0
            pushscope
            getlex tlmnatives::Commands
            dup
            dup
            dup
            dup
            getproperty traceCalls
            increment_i
            setproperty traceCalls
            getlocal1
            setproperty tracedFile
            getlocal2
            setproperty tracedLine
            getlocal3
            setproperty tracedMethod
            returnvoid
        }
        public static function samples():* {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getSamples
            callproperty vexil.sampler::getSamples, 0
            returnvalue
        }
        public static function clear():void {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::clearSamples
            callpropvoid vexil.sampler::clearSamples, 0
            returnvoid
        }
        public static function recordSizes(on:Boolean):void {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::sampleInternalAllocs
            getlocal1
            callpropvoid vexil.sampler::sampleInternalAllocs, 1
            returnvoid
        }
        public static function whenFull(f:Function):void {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::setSamplerCallback
            getlocal1
            callpropvoid vexil.sampler::setSamplerCallback, 1
            returnvoid
        }
        public static function full():Boolean {
            getlocal0
            pushscope
            getlex tlmnatives::Commands
            dup
            getproperty fullCalls
            increment_i
            setproperty fullCalls
            pushtrue
            returnvalue
        }
        public static function invocations(o:*, q:*):Number {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getInvocationCount
            getlocal1
            getlocal2
            callproperty vexil.sampler::getInvocationCount, 2
            returnvalue
        }
        public static function getterInvocations(o:*, q:*):Number {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getGetterInvocationCount
            getlocal1
            getlocal2
            callproperty vexil.sampler::getGetterInvocationCount, 2
            returnvalue
        }
        public static function setterInvocations(o:*, q:*):Number {
            getlocal0
            pushscope
            findpropstrict vexil.sampler::getSetterInvocationCount
            getlocal1
            getlocal2
            callproperty vexil.sampler::getSetterInvocationCount, 2
            returnvalue
        }
        // n new Gadgets (at line 30 of "commands.as"), each read through its getter and written through its
        // setter; the last is answered.
        public static function makeMany(n:int):* {
            getlocal0
            pushscope
            debugfile "commands.as"
            pushnull
            setlocal2
            pushbyte 0
            setlocal3
        Lmake:
            label
            debugline 30
            getlex tlmnatives::Gadget
            construct 0
            dup
            setlocal2
            dup
            pushstring "x"
            setproperty text
            getproperty text
            pop
            inclocal_i 3
            getlocal3
            getlocal1
            iflt Lmake
            getlocal2
            returnvalue
        }
        // A compiled method: the test's C++ answers 42.
        public static function compiledAnswer(params:*):*;
        public static function callCounted():void {
            getlocal0
            pushscope
            findpropstrict tlmnatives.one::counted
            callpropvoid tlmnatives.one::counted, 0
            returnvoid
        }
        public static function listenTo(f:*):void {
            getlocal0
            pushscope
            getlex vexil.trace::Trace
            getlocal1
            callpropvoid setListener, 1
            returnvoid
        }
        public static function answer(params:*):* {
            getlocal0
            pushscope
            pushbyte 42
            returnvalue
        }
        public static function fail(params:*):* {
            getlocal0
            pushscope
            findpropstrict Error
            pushstring "bad"
            pushshort 1234
            constructprop Error, 2
            throw
        }
        public static function failLong(params:*):* {
            getlocal0
            pushscope
            pushstring "0123456789"
            setlocal2
            pushbyte 0
            setlocal3
        Ldouble:
            label
            getlocal2
            getlocal2
            add
            setlocal2
            inclocal_i 3
            getlocal3
            pushbyte 14
            iflt Ldouble
            findpropstrict Error
            getlocal2
            pushbyte 7
            constructprop Error, 2
            throw
        }
        public static function throwText(params:*):* {
            getlocal0
            pushscope
            pushstring "x"
            throw
        }
        public static function labelled(params:*):* {
            getlocal0
            pushscope
            getlex tlmnatives::Commands
            construct 0
            dup
            pushstring "hi"
            setproperty label
            returnvalue
        }
        // A Record with its four members set.
        public static function record(params:*):* {
            getlocal0
            pushscope
            getlex tlmnatives::Record
            construct 0
            dup
            pushstring "z"
            setproperty zulu
            dup
            pushbyte 7
            setproperty alpha
            dup
            pushstring "k"
            setproperty kept
            returnvalue
        }
        public static function faulty(params:*):* {
            getlocal0
            pushscope
            getlex tlmnatives::Faulty
            construct 0
            returnvalue
        }
        // {a: 1, f: a Function, "": 2}: only "a" is a member the peer can take.
        public static function plain(params:*):* {
            getlocal0
            pushscope
            pushstring "a"
            pushbyte 1
            pushstring "f"
            getlex tlmnatives::Commands
            getproperty answer
            pushstring ""
            pushbyte 2
            newobject 3
            returnvalue
        }
        public static function echo(params:*):* {
            getlocal0
            pushscope
            getlocal1
            returnvalue
        }
    }

    // What the sampled loop makes: an object with an accessor pair.
    public class Gadget {
        public var kept:String;
        public function Gadget() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function get text():String {
            getlocal0
            pushscope
            getlocal0
            getproperty kept
            returnvalue
        }
        public function set text(value:String):void {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            setproperty kept
            returnvoid
        }
    }

    // Four read-write members: two of its own and two of its base's (a variable and an accessor pair).
    public class Record extends Gadget {
        public var zulu:String;
        public var alpha:int;
        public function Record() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    // An object whose read-write member throws when it is read.
    public class Faulty {
        public function Faulty() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function get broken():String {
            getlocal0
            pushscope
            findpropstrict Error
            pushstring "unreadable"
            pushbyte 99
            constructprop Error, 2
            throw
        }
        public function set broken(value:String):void {
            getlocal0
            pushscope
            returnvoid
        }
    }

    // Dynamic property writers: one writes "only" (and a pair with an empty name), one writes "before" and
    // then throws.
    public class PairWriter implements IDynamicPropertyWriter {
        public function PairWriter() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void {
            getlocal0
            pushscope
            getlocal2
            pushstring "only"
            pushbyte 1
            callpropvoid writeDynamicProperty, 2
            getlocal2
            pushstring ""
            pushbyte 2
            callpropvoid writeDynamicProperty, 2
            returnvoid
        }
    }
    public class FailingWriter implements IDynamicPropertyWriter {
        public function FailingWriter() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void {
            getlocal0
            pushscope
            getlocal2
            pushstring "before"
            pushbyte 3
            callpropvoid writeDynamicProperty, 2
            pushstring "writer"
            throw
        }
    }
}
