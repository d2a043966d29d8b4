// HTMLHistoryItem: one entry of an HTML loader's history.
package vexil.html {
    public class HTMLHistoryItem {
        private var _url:String;
        private var _originalUrl:String;
        private var _isPost:Boolean;
        private var _title:String;

        public function HTMLHistoryItem(url:String, originalUrl:String, isPost:Boolean, title:String);
        public function get url():String;
        public function get originalUrl():String;
        public function get isPost():Boolean;
        public function get title():String;
    }
}
