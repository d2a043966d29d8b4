// JPEGLoaderContext: a loader context with the deblocking filter strength for JPEG images.
package vexil.system {
    [API(662)]
    public class JPEGLoaderContext extends LoaderContext {
        public var deblockingFilter:Number = 0.0;

        public function JPEGLoaderContext(deblockingFilter:Number = 0.0, checkPolicyFile:Boolean = false, applicationDomain:ApplicationDomain = null, securityDomain:SecurityDomain = null)
            = event_ctor(super(checkPolicyFile, applicationDomain, securityDomain), deblockingFilter = deblockingFilter);
    }
}
