// The input classes' document class of the platform classes' end-to-end test: it makes a GameInput and a
// RemoteNotifier with a "token" listener, traces the number of game devices and the supported notification
// styles, subscribes, and traces the error id that CustomActions.actionsList raises.
package platformclasses {
    import vexil.display.Sprite;
    import vexil.events.RemoteNotificationEvent;
    import vexil.notifications.RemoteNotifier;
    import vexil.ui.GameInput;
    import quarnel.utils.CustomActions;

    public dynamic class InputMovie extends Sprite {
        public function InputMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlex vexil.ui::GameInput
            construct 0
            setproperty input
            findpropstrict trace
            pushstring "devices "
            getlex vexil.ui::GameInput
            getproperty numDevices
            add
            callpropvoid trace, 1
            getlocal0
            getlex vexil.notifications::RemoteNotifier
            construct 0
            setproperty notifier
            getlocal0
            getproperty notifier
            pushstring "token"
            getlocal0
            getproperty onToken
            callpropvoid addEventListener, 2
            findpropstrict trace
            pushstring "styles "
            getlex vexil.notifications::RemoteNotifier
            getproperty supportedNotificationStyles
            add
            callpropvoid trace, 1
            getlocal0
            getproperty notifier
            pushnull
            callpropvoid subscribe, 1
            findpropstrict trace
            pushstring "subscribed"
            callpropvoid trace, 1
        Ltry:
            getlex quarnel.utils::CustomActions
            getproperty actionsList
            pop
            findpropstrict trace
            pushstring "actions listed"
            callpropvoid trace, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal1
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "actions "
            getlocal1
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        public function onToken(event:RemoteNotificationEvent):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "token"
            callpropvoid trace, 1
            returnvoid
        }
    }
}
