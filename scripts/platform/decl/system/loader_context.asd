// LoaderContext: the options a script hands to the loader: the policy-file check, the domains the
// loaded code goes into, code import, the content parent, parameters and the image decoding policy.
package vexil.system {
    import vexil.display.DisplayObjectContainer;

    public class LoaderContext {
        public var checkPolicyFile:Boolean = false;
        public var applicationDomain:ApplicationDomain = null;
        public var securityDomain:SecurityDomain = null;
        public var allowCodeImport:Boolean;
        [API(670)]
        public var requestedContentParent:DisplayObjectContainer;
        [API(670)]
        public var parameters:Object;
        [API(671, 674)]
        public var imageDecodingPolicy:String;

        public function LoaderContext(checkPolicyFile:Boolean = false, applicationDomain:ApplicationDomain = null, securityDomain:SecurityDomain = null);
        [API(661)]
        public function get allowLoadBytesCodeExecution():Boolean = field_get(allowCodeImport);
        [API(661)]
        public function set allowLoadBytesCodeExecution(value:Boolean):void = field_set(allowCodeImport);
    }
}
