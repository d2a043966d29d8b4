// An object that reports its text selection to assistive technology.
package vexil.accessibility {
    [Version("10.1")]
    public interface ISimpleTextSelection {
        function get selectionAnchorIndex():int;
        function get selectionActiveIndex():int;
    }
}
