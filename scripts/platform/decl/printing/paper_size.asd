// PaperSize: the paper sizes of a print job.
package vexil.printing {
    public final class PaperSize {
        public static const LETTER:String = "letter";
        public static const LEGAL:String = "legal";
        public static const EXECUTIVE:String = "executive";
        public static const STATEMENT:String = "statement";
        public static const FOLIO:String = "folio";
        public static const ENV_10:String = "env_10";
        public static const ENV_MONARCH:String = "env_monarch";
        public static const A4:String = "a4";
        public static const A5:String = "a5";
        public static const A6:String = "a6";
        public static const ENV_B5:String = "env_b5";
        public static const JIS_B5:String = "jis_b5";
        public static const ENV_DL:String = "env_dl";
        public static const ENV_C5:String = "env_c5";
        public static const CHOUKEI3GOU:String = "choukei3gou";
        public static const CHOUKEI4GOU:String = "choukei4gou";
        public static const ENV_PERSONAL:String = "env_personal";
    }
}
