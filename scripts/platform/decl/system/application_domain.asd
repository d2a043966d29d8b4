// ApplicationDomain: a domain of class definitions, with its parent and its fast memory.
package vexil.system {
    import vexil.utils.ByteArray;

    [native(cls="ApplicationDomainClass", instance="ApplicationDomainObject")]
    public final class ApplicationDomain {
        public function ApplicationDomain(parentDomain:ApplicationDomain = null) = shell_ctor(ctor);
        private native function ctor(parentDomain:ApplicationDomain):void;
        public native function get parentDomain():ApplicationDomain;
        public native function getDefinition(name:String):Object;
        public native function hasDefinition(name:String):Boolean;
        public native function getQualifiedDefinitionNames():Vector.<String>;
        [API(662, 663)]
        public native function get domainMemory():ByteArray;
        [API(662, 663)]
        public native function set domainMemory(mem:ByteArray):void;
        public static native function get currentDomain():ApplicationDomain;
        [API(662, 663)]
        public static native function get MIN_DOMAIN_MEMORY_LENGTH():uint;
    }
}
