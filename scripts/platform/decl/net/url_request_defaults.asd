// URLRequestDefaults: the defaults that every new request copies, readable and writable by
// application-sandbox content only. The statics are kept by the class object in this order, where
// new requests read them by position; the class initialiser sets them and fills the credentials table
// and the default user agent from the natives.
package vexil.net {
    [native(cls="URLRequestDefaultsClass")]
    [index(140)]
    public class URLRequestDefaults {
        private static var _followRedirects:Boolean;
        private static var _manageCookies:Boolean;
        private static var _authenticate:Boolean;
        private static var _useCache:Boolean;
        private static var _cacheResponse:Boolean;
        private static const kApplicationFeatureSecurityError:uint;
        private static var _userAgent:String;
        private static var _loginCredentials:*;
        private static var _defaultUserAgent:String;
        private static var _idleTimeout:Number;
        static function $cinit():void;
        private static native function initLoginCredentials():Object;
        private static native function initUA():String;
        public static function get followRedirects():Boolean;
        public static function set followRedirects(value:Boolean):void;
        public static function get manageCookies():Boolean;
        public static function set manageCookies(value:Boolean):void;
        public static function get authenticate():Boolean;
        public static function set authenticate(value:Boolean):void;
        public static function get useCache():Boolean;
        public static function set useCache(value:Boolean):void;
        public static function get cacheResponse():Boolean;
        public static function set cacheResponse(value:Boolean):void;
        public static function get idleTimeout():Number;
        public static function set idleTimeout(value:Number):void;
        public static function get userAgent():String;
        public static function set userAgent(value:String):void;
        public static function setLoginCredentialsForHost(hostname:String, user:String, password:String):*;
    }
}
