package vexil.data {
    [API(661)]
    [index(379)]
    public class SQLTriggerSchema extends SQLSchema {
        private var _table:String;
        public function SQLTriggerSchema(database:String, name:String, sql:String, table:String);
        public function get table():String;
    }
}
