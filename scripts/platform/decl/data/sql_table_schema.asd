package vexil.data {
    [API(661)]
    [index(378)]
    public class SQLTableSchema extends SQLSchema {
        private var _columns:Array;
        public function SQLTableSchema(database:String, name:String, sql:String, columns:Array);
        public function get columns():Array;
    }
}
