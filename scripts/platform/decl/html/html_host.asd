// HTMLHost: the hooks through which a page's window requests reach the application. There is no
// HTML renderer here: every hook does nothing or answers null.
package vexil.html {
    import vexil.geom.Rectangle;

    public class HTMLHost {
        public function HTMLHost(defaultBehaviors:Boolean = true) = base_ctor();
        public function windowClose():void = empty();
        public function windowFocus():void = empty();
        public function windowBlur():void = empty();
        public function updateTitle(title:String):void = empty();
        public function updateStatus(status:String):void = empty();
        public function updateLocation(locationURL:String):void = empty();
        public function get windowRect():Rectangle = inert(null);
        public function set windowRect(value:Rectangle):void = empty();
        public function createWindow(windowCreateOptions:HTMLWindowCreateOptions):HTMLLoader = inert(null);
        public function get htmlLoader():HTMLLoader = inert(null);
    }
}
