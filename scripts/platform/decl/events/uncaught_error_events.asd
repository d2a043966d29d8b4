// UncaughtErrorEvents: the dispatcher on which uncaught errors are announced.
package vexil.events {
    [Version("10.1")]
    [Event(name="uncaughtError", type="vexil.events.UncaughtErrorEvent")]
    public class UncaughtErrorEvents extends EventDispatcher {
    }
}
