// The status and settings words of signature validation: the result of a check, the trust a signer
// certificate carries, and when revocation is checked.
package vexil.security {
    public final class SignatureStatus {
        public static const VALID:String = "valid";
        public static const INVALID:String = "invalid";
        public static const UNKNOWN:String = "unknown";
    }

    public final class SignerTrustSettings {
        public static const SIGNING:String = "signing";
        public static const CODE_SIGNING:String = "codeSigning";
        public static const PLAYLIST_SIGNING:String = "playlistSigning";
    }

    public final class RevocationCheckSettings {
        public static const NEVER:String = "never";
        public static const BEST_EFFORT:String = "bestEffort";
        public static const REQUIRED_IF_AVAILABLE:String = "requiredIfInfoAvailable";
        public static const ALWAYS_REQUIRED:String = "alwaysRequired";
    }
}
