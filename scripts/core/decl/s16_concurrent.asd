// Script 16: Mutex and Condition, and the memory intrinsics.
package vexil.concurrent {
    [native(cls="MutexClass", instance="MutexObject")]
    [index(48)]
    public final class Mutex {
        public function Mutex();
        public native function lock():void;
        public native function tryLock():Boolean;
        public native function unlock():void;
        private native function ctor():void;
        public static native function get isSupported():Boolean;
        static function $cinit():void;
    }

    [native(cls="ConditionClass", instance="ConditionObject")]
    [index(49)]
    public final class Condition {
        public function Condition(mutex:Mutex);
        public native function get mutex():Mutex;
        public native function wait(timeout:Number = -1):Boolean;
        public native function notify():void;
        public native function notifyAll():void;
        private native function ctor(mutex:Mutex):void;
        public static native function get isSupported():Boolean;
        static function $cinit():void;
    }
    function $init():void;
}

package avm2.intrinsics.memory {
    public native function mfence():void;
    public native function casi32(addr:int, expectedVal:int, newVal:int):int;
}
