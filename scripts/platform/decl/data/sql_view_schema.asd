package vexil.data {
    [API(661)]
    [index(479)]
    public class SQLViewSchema extends SQLTableSchema {
        public function SQLViewSchema(database:String, name:String, sql:String, columns:Array);
    }
}
