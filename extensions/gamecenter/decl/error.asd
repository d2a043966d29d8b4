// The error the facade throws: a constant as its message, the human-readable text in description.
package com.quarnel.nex.gameCenter {
    public class GameCenterError extends Error {
        public static const INVALID_ARGUMENTS:String = "invalidArguments";
        public static const NO_EXISTING_MATCH:String = "noExistingMatch";

        public var description:String;

        public function GameCenterError(message:String = "", id:int = 0) = base_ctor(message, id);
    }
}
