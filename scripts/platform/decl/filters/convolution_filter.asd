// ConvolutionFilter: the matrix convolution.
// Its properties are native (their setters validate and clamp); the constructor assigns its
// arguments through them in a fixed order (a null array is left out) and clone
// passes what the getters read to a new ConvolutionFilter.
package vexil.filters {
    [native(cls="ConvolutionFilterClass", instance="ConvolutionFilterObject")]
    public class ConvolutionFilter extends BitmapFilter {
        public function ConvolutionFilter(matrixX:Number = 0, matrixY:Number = 0, matrix:Array = null, divisor:Number = 1.0, bias:Number = 0.0, preserveAlpha:Boolean = true, clamp:Boolean = true, color:uint = 0, alpha:Number = 0.0)
            = assign_ctor(matrixX, matrixY, if matrix, divisor, bias, preserveAlpha, clamp, color, alpha);
        public native function get matrix():Array;
        public native function set matrix(value:Array):void;
        public native function get matrixX():Number;
        public native function set matrixX(value:Number):void;
        public native function get matrixY():Number;
        public native function set matrixY(value:Number):void;
        public native function get divisor():Number;
        public native function set divisor(value:Number):void;
        public native function get bias():Number;
        public native function set bias(value:Number):void;
        public native function get preserveAlpha():Boolean;
        public native function set preserveAlpha(value:Boolean):void;
        public native function get clamp():Boolean;
        public native function set clamp(value:Boolean):void;
        public native function get color():uint;
        public native function set color(value:uint):void;
        public native function get alpha():Number;
        public native function set alpha(value:Number):void;
        override public function clone():BitmapFilter = event_clone(ConvolutionFilter, get matrixX, get matrixY, get matrix, get divisor, get bias, get preserveAlpha, get clamp, get color, get alpha);
    }
}
