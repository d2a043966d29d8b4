// HTMLHistoryItem: one entry of an HTML loader's history.
package vexil.html {
    public class HTMLHistoryItem {
        private var _url:String;
        private var _originalUrl:String;
        private var _isPost:Boolean;
        private var _title:String;

        public function HTMLHistoryItem(url:String, originalUrl:String, isPost:Boolean, title:String);
        public function get url():String = field_get(_url);
        public function get originalUrl():String = field_get(_originalUrl);
        public function get isPost():Boolean = field_get(_isPost);
        public function get title():String = field_get(_title);
    }
}
