// An achievement; it loads its image through a context of its own.
package com.quarnel.nex.gameCenter {
    uses dependent gamecenter_controller;
    uses dependent gamecenter_achievement_event;
    uses name com.quarnel.nex.gameCenter.GameCenterController;
    uses name isSupported;
    uses name vexil.external.ExtensionContext;
    uses name createExtensionContext;
    uses name call;
    uses name addEventListener;
    uses name dispatchEvent;
    uses name code;
    uses name level;
    uses name com.quarnel.nex.gameCenter.GameCenterAchievementEvent;
    import vexil.events.EventDispatcher;
    import vexil.events.StatusEvent;
    import vexil.external.ExtensionContext;

    public class GameCenterAchievement extends EventDispatcher {
        private var m_identifier:String;
        private var m_title:String;
        private var m_hidden:Boolean;
        private var m_maximumPoints:int;
        private var m_achievedDescription:String;
        private var m_unachievedDescription:String;
        private var m_percentComplete:Number;
        private var m_dateReported:Date;
        private var m_extensionContext:ExtensionContext;

        public function GameCenterAchievement(identifier:String, title:String, hidden:Boolean, maximumPoints:int, achievedDescription:String, unachievedDescription:String);
        public function get identifier():String;
        public function get title():String;
        public function get hidden():Boolean;
        public function get maximumPoints():int;
        public function get achievedDescription():String;
        public function get unachievedDescription():String;
        public function requestImage():void;
        private function nativeEventHandler(event:StatusEvent):void;
    }
}
