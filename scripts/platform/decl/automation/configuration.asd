// Configuration: the automation settings of the player.
package vexil.automation {
    [native(cls="ConfigurationClass", construct="none")]
    [ExcludeClass]
    public class Configuration {
        public static native function get testAutomationConfiguration():String;
        public static native function get deviceConfiguration():String;
        public static native function set deviceConfiguration(configData:String):void;
    }
}
