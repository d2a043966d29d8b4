// HTMLHost: the hooks through which a page's window requests reach the application. There is no
// HTML renderer here: every hook does nothing or answers null.
package vexil.html {
    import vexil.geom.Rectangle;

    public class HTMLHost {
        public function HTMLHost(defaultBehaviors:Boolean = true);
        public function windowClose():void;
        public function windowFocus():void;
        public function windowBlur():void;
        public function updateTitle(title:String):void;
        public function updateStatus(status:String):void;
        public function updateLocation(locationURL:String):void;
        public function get windowRect():Rectangle;
        public function set windowRect(value:Rectangle):void;
        public function createWindow(windowCreateOptions:HTMLWindowCreateOptions):HTMLLoader;
        public function get htmlLoader():HTMLLoader;
    }
}
