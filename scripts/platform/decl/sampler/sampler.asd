// The sampler: the records of stack and allocation samples that the sampler natives build, the
// package functions that drive the VM sampler and read its samples, and the internal class table
// through which the natives create the sample records.
package vexil.sampler {
    public final class StackFrame {
        public const name:String;
        public const file:String;
        public const line:uint;
        public const scriptID:Number = NaN;

        public function toString():String;
    }

    public class Sample {
        public const time:Number = NaN;
        public const stack:Array;
    }

    [native(cls="NewObjectSampleClass", instance="NewObjectSampleObject")]
    public final class NewObjectSample extends Sample {
        public const id:Number = NaN;
        public const type:Class;

        public native function get object():*;
        public native function get size():Number;
    }

    public final class DeleteObjectSample extends Sample {
        public const id:Number = NaN;
        public const size:Number = NaN;
    }

    public native function clearSamples():void;
    public native function startSampling():void;
    public native function stopSampling():void;
    public native function pauseSampling():void;
    public native function sampleInternalAllocs(b:Boolean):void;
    public function setSamplerCallback(f:Function):void;
    internal native function _setSamplerCallback(f:Function):void;
    public native function getSize(o:*):Number;
    public native function getMemberNames(o:Object, instanceNames:Boolean = false):Object;
    public function getSamples():Object;
    internal native function _getSamples(cf:Class):Object;
    public native function getSampleCount():Number;
    public function getInvocationCount(obj:Object, qname:QName):Number;
    public function getSetterInvocationCount(obj:Object, qname:QName):Number;
    public function getGetterInvocationCount(obj:Object, qname:QName):Number;
    internal native function _getInvocationCount(obj:Object, qname:QName, type:uint):Number;
    public native function isGetterSetter(obj:Object, qname:QName):Boolean;
    public native function getLexicalScopes(obj:Function):Array;
    public native function getSavedThis(obj:Function):Object;
    public native function getMasterString(str:String):String;

    // The sample classes for the natives; the class initializer stores them.
    internal final class ClassFactory {
        static function $cinit():void;
        public static const StackFrameClass:Class;
        public static const SampleClass:Class;
        public static const DeleteObjectSampleClass:Class;
        public static const NewObjectSampleClass:Class;

        // The wrapper that setSamplerCallback hands the sampler: it calls the callback its scope holds.
        closure function samplerCallbackWrapper():*;
    }
}
