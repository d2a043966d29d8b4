package vexil.data {
    [API(661)]
    [index(174)]
    public class SQLColumnSchema {
        private var _name:String;
        private var _primaryKey:Boolean;
        private var _allowNull:Boolean;
        private var _autoInc:Boolean;
        private var _dataType:String;
        private var _collSeq:String;
        public function SQLColumnSchema(name:String, primaryKey:Boolean, allowNull:Boolean, autoIncrement:Boolean, dataType:String, defaultCollationType:String);
        public function get name():String;
        public function get primaryKey():Boolean;
        public function get allowNull():Boolean;
        public function get autoIncrement():Boolean;
        public function get dataType():String;
        public function get defaultCollationType():String;
    }
}
