package vexil.net {
    import vexil.events.EventDispatcher;

    [native(cls="FileReferenceListClass", instance="FileReferenceListObject")]
    [Event(name="select", type="vexil.events.Event")]
    [Event(name="cancel", type="vexil.events.Event")]
    public class FileReferenceList extends EventDispatcher {
        public native function get fileList():Array;
        public native function browse(typeFilter:Array = null):Boolean;
    }
}
