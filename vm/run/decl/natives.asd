// The natives test programs run against: print writes its arguments; setTableGrowthLimit lowers the largest
// dynamic-property table growth makes (in words, 0 restores the real limit), so that a program reaches it.
package {
    public native function print(...s):void;
    public native function setTableGrowthLimit(words:uint):void;
}
