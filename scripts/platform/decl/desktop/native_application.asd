// NativeApplication: the one object that stands for the running application. The script half keeps
// every invoke event and replays it to listeners added late, polls the user's presence while idle
// listeners exist, coalesces network-change notifications, routes key equivalents to the menus, and
// looks file types up in the application descriptor.
package vexil.desktop {
    import vexil.display.NativeMenu;
    import vexil.display.NativeWindow;
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.events.KeyboardEvent;
    import vexil.events.TimerEvent;
    import vexil.utils.Timer;

    [native(cls="ApplicationClass", instance="ApplicationObject", construct="none")]
    [index(443)]
    [Event(name="suspend", type="vexil.events.Event")]
    [Event(name="keyUp", type="vexil.events.KeyboardEvent")]
    [Event(name="keyDown", type="vexil.events.KeyboardEvent")]
    [Event(name="userPresent", type="vexil.events.Event")]
    [Event(name="userIdle", type="vexil.events.Event")]
    [Event(name="networkChange", type="vexil.events.Event")]
    [Event(name="exiting", type="vexil.events.Event")]
    [Event(name="deactivate", type="vexil.events.Event")]
    [Event(name="activate", type="vexil.events.Event")]
    [Event(name="browserInvoke", type="vexil.events.BrowserInvokeEvent")]
    [Event(name="invoke", type="vexil.events.InvokeEvent")]
    public final class NativeApplication extends EventDispatcher {
        private static const kInvalidParamError:uint = 2004;
        private static var _instance:NativeApplication;
        private static const _supportsMenu:Boolean;
        private static const _supportsDockIcon:Boolean;
        private static const _supportsSystemTrayIcon:Boolean;
        private static const _thisApplicationPath:String;

        private var queuedEvents:Array;
        private var timers:Object;
        private var networkChangeTimer:Timer;
        private var presenceChangeTimer:Timer;
        private var nPresenceListeners:int = 0;
        private var nPresenceIdleThreshold:int = 300;
        private var bPresenceUserIsIdle:Boolean = false;
        private var inDispatchInvokeEvent:Boolean = false;

        public function NativeApplication();
        static function $cinit():void;

        public static function get nativeApplication():NativeApplication;
        public static function get supportsMenu():Boolean;
        public static function get supportsDockIcon():Boolean;
        public static function get supportsSystemTrayIcon():Boolean;
        public static native function get supportsDefaultApplication():Boolean;
        public static native function get supportsStartAtLogin():Boolean;
        private static native function _createSingleton():void;
        private static native function initSupportsMenu():Boolean;
        private static native function initSupportsDockIcon():Boolean;
        private static native function initSupportsSystemTrayIcon():Boolean;
        private static native function initThisApplicationPath():String;
        private static native function _hasBundleIdentifier():Boolean;

        public native function exit(errorCode:int = 0):void;
        public native function get runtimeVersion():String;
        public native function get applicationID():String;
        public native function get publisherID():String;
        public native function get runtimePatchLevel():uint;
        public native function get applicationDescriptor():XML;
        public native function get icon():InteractiveIcon;
        public native function get activeWindow():NativeWindow;
        public native function get openedWindows():Array;
        public native function get timeSinceLastUserInput():int;
        public native function get isCompiledAOT():Boolean;
        public native function get menu():NativeMenu;
        public native function set menu(value:NativeMenu):void;
        public native function get autoExit():Boolean;
        public native function set autoExit(value:Boolean):void;
        public native function get startAtLogin():Boolean;
        public native function set startAtLogin(value:Boolean):void;
        public native function get executeInBackground():Boolean;
        public native function set executeInBackground(value:Boolean):void;
        public native function get systemIdleMode():String;
        public native function set systemIdleMode(value:String):void;
        public native function performKeyEquivalent(event:KeyboardEvent):Boolean;
        public native function copy():Boolean;
        public native function cut():Boolean;
        public native function paste():Boolean;
        public native function clear():Boolean;
        public native function selectAll():Boolean;
        private native function _menuPerformKeyEquivalent(menu:NativeMenu, event:KeyboardEvent):Boolean;
        private native function _activate(window:NativeWindow):void;
        private native function _getDefaultApplication(extension:String):String;
        private native function _isSetAsDefaultApplication(applicationPath:String, extension:String, fileTypeName:String):Boolean;
        private native function _setAsDefaultApplication(extension:String, fileTypeName:String, contentType:String, iconPaths:Array):void;
        private native function _removeAsDefaultApplication(extension:String, fileTypeName:String, contentType:String, iconPaths:Array):void;
        private native function registerClosures(networkChange:Function):void;
        private native function _timeSinceLastMouseOrKeyboardEvent():int;
        private native function _isRootPlayer():Boolean;

        public function get idleThreshold():int;
        public function set idleThreshold(value:int):void;
        public function activate(window:NativeWindow = null):void;
        public override function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void;
        public override function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        public override function dispatchEvent(event:Event):Boolean;
        public function getDefaultApplication(extension:String):String;
        public function isSetAsDefaultApplication(extension:String):Boolean;
        public function setAsDefaultApplication(extension:String):void;
        public function removeAsDefaultApplication(extension:String):void;
        private function verifyKnownExtension(extension:String):void;
        private function getKnownExtensionName(extension:String):String;
        private function getKnownExtensionContentType(extension:String):String;
        private function getKnownExtensionIcons(extension:String):Array;
        private function onNetworkChange():void;
        private function onCheckForPresenceChange(event:TimerEvent):void;
        private function _onKeyDownCapture(event:KeyboardEvent):void;
        private function _onKeyDownBubble(event:KeyboardEvent):void;
        // The network-change timer's listener; the application is its captured scope.
        closure function networkChangeTimerFired(event:TimerEvent):void;
    }
}
