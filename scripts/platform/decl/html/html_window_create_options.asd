// HTMLWindowCreateOptions: the window that a page asks for when it opens a new one.
package vexil.html {
    public class HTMLWindowCreateOptions {
        public var x:Number = NaN;
        public var y:Number = NaN;
        public var width:Number = NaN;
        public var height:Number = NaN;
        public var menuBarVisible:Boolean = false;
        public var statusBarVisible:Boolean = false;
        public var toolBarVisible:Boolean = false;
        public var locationBarVisible:Boolean = false;
        public var scrollBarsVisible:Boolean = true;
        public var resizable:Boolean = false;
        public var fullscreen:Boolean = false;
    }
}
