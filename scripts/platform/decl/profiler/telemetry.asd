// Telemetry: the script side of the telemetry channel: span markers, metrics and command handlers.
package vexil.profiler {
    [native(cls="TelemetryClass", instance="TelemetryObject")]
    [API(678)]
    public final class Telemetry {
        public static native function get spanMarker():Number;
        public static native function get connected():Boolean;
        public static native function sendMetric(metric:String, value:*):void;
        public static native function sendSpanMetric(metric:String, startSpanMarker:Number, value:* = null):void;
        public static native function registerCommandHandler(commandName:String, handler:Function):Boolean;
        public static native function unregisterCommandHandler(commandName:String):Boolean;
    }
}
