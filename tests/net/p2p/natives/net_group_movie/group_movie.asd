// The NetGroup end-to-end tests' document class: it takes its message from its invoke event's first argument,
// connects serverless, joins a group with posting, routing and an IP multicast address whose members
// announce themselves, traces every status code of the connection and the group, posts its message once it
// has two neighbours (tracing the posting's id) and traces each posting it receives with its id, then the
// group's eight traffic rates.
package netgrouptest {
    import vexil.display.Sprite;
    import vexil.desktop.NativeApplication;
    import vexil.events.InvokeEvent;
    import vexil.events.NetStatusEvent;
    import vexil.net.GroupSpecifier;
    import vexil.net.NetConnection;
    import vexil.net.NetGroup;

    public dynamic class GroupMovie extends Sprite {
        public function GroupMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex vexil.desktop::NativeApplication
            getproperty nativeApplication
            pushstring "invoke"
            getlocal0
            getproperty onInvoke
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onInvoke(event:InvokeEvent):void {
            getlocal0
            pushscope
            getlocal1
            getproperty arguments
            setlocal2
            getlocal2
            getproperty length
            pushbyte 1
            iflt Lnone
            getlocal0
            getlocal2
            pushbyte 0
            getproperty {""}::[]
            setproperty message
            getlocal0
            pushbyte 0
            setproperty neighbors
            getlocal0
            getlex vexil.net::NetConnection
            construct 0
            setproperty nc
            getlocal0
            getproperty nc
            pushstring "netStatus"
            getlocal0
            getproperty onStatus
            callpropvoid addEventListener, 2
            getlocal0
            getproperty nc
            pushstring "rtmfp:"
            callpropvoid connect, 1
        Lnone:
            returnvoid
        }
        public function onStatus(event:NetStatusEvent):void {
            getlocal0
            pushscope
            getlocal1
            getproperty info
            getproperty code
            setlocal2
            findpropstrict trace
            pushstring "status "
            getlocal2
            add
            callpropvoid trace, 1
            getlocal2
            pushstring "NetConnection.Connect.Success"
            ifne Ldone
            getlex vexil.net::GroupSpecifier
            pushstring "tarro-e2e"
            construct 1
            setlocal3
            getlocal3
            pushtrue
            setproperty postingEnabled
            getlocal3
            pushtrue
            setproperty routingEnabled
            getlocal3
            pushtrue
            setproperty ipMulticastMemberUpdatesEnabled
            getlocal3
            pushstring "224.0.0.254"
            pushint 30000
            callpropvoid addIPMulticastAddress, 2
            getlocal0
            getlex vexil.net::NetGroup
            getlocal0
            getproperty nc
            getlocal3
            callproperty groupspecWithAuthorizations, 0
            construct 2
            setproperty ng
            getlocal0
            getproperty ng
            pushstring "netStatus"
            getlocal0
            getproperty onGroup
            callpropvoid addEventListener, 2
        Ldone:
            returnvoid
        }
        public function onGroup(event:NetStatusEvent):void {
            getlocal0
            pushscope
            getlocal1
            getproperty info
            setlocal2
            getlocal2
            getproperty code
            setlocal3
            getlocal3
            pushstring "NetGroup.Posting.Notify"
            ifne Lother
            findpropstrict trace
            pushstring "received "
            getlocal2
            getproperty message
            add
            pushstring " "
            add
            getlocal2
            getproperty messageID
            add
            callpropvoid trace, 1
            getlocal0
            getproperty ng
            getproperty info
            setlocal 4
            findpropstrict trace
            pushstring "info "
            getlocal 4
            getproperty postingSendDataBytesPerSecond
            add
            pushstring " "
            add
            getlocal 4
            getproperty postingSendControlBytesPerSecond
            add
            pushstring " "
            add
            getlocal 4
            getproperty postingReceiveDataBytesPerSecond
            add
            pushstring " "
            add
            getlocal 4
            getproperty postingReceiveControlBytesPerSecond
            add
            pushstring " "
            add
            getlocal 4
            getproperty routingSendBytesPerSecond
            add
            pushstring " "
            add
            getlocal 4
            getproperty routingReceiveBytesPerSecond
            add
            pushstring " "
            add
            getlocal 4
            getproperty objectReplicationSendBytesPerSecond
            add
            pushstring " "
            add
            getlocal 4
            getproperty objectReplicationReceiveBytesPerSecond
            add
            callpropvoid trace, 1
            returnvoid
        Lother:
            findpropstrict trace
            pushstring "group "
            getlocal3
            add
            callpropvoid trace, 1
            getlocal3
            pushstring "NetGroup.Neighbor.Connect"
            ifne Lend
            getlocal0
            getlocal0
            getproperty neighbors
            increment
            setproperty neighbors
            getlocal0
            getproperty neighbors
            pushbyte 2
            ifne Lend
            findpropstrict trace
            pushstring "posted "
            getlocal0
            getproperty ng
            getlocal0
            getproperty message
            callproperty post, 1
            add
            callpropvoid trace, 1
        Lend:
            returnvoid
        }
    }
}
