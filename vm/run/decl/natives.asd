// The natives test programs run against: print writes its arguments.
package {
    public native function print(...s):void;
}
