// Script 16: Mutex and Condition, and the memory intrinsics.
package vexil.concurrent {
    [index(48)]
    public final class Mutex {
    }

    [index(49)]
    public final class Condition {
    }
    function $init():void;
}

package avm2.intrinsics.memory {
    public native function mfence():void;
    public native function casi32(addr:int, expectedVal:int, newVal:int):int;
}
