// A class whose sealed members are those of a telemetry peer's request, for the VM's object encoder to
// write under the alias the telemetry connection knows.
package tlmtest {
    public class Request {
        public var method:String;
        public var params:Array;
        public var id:Object;
    }
}
