// The accessibility record that content attaches to a display object; the constructor sets the empty
// texts and false flags.
package vexil.accessibility {
    public class AccessibilityProperties {
        public var name:String;
        public var description:String;
        public var shortcut:String;
        public var silent:Boolean;
        public var forceSimple:Boolean;
        public var noAutoLabeling:Boolean;

        public function AccessibilityProperties()
            = event_ctor(super(), name = "", description = "", shortcut = "", silent = false, forceSimple = false, noAutoLabeling = false);
    }
}
