// The authoring-tool command functions of quarnel.utils.
package quarnel.utils {
    public native function QZExecute(command:String):String;
    [API(662)]
    public native function QZEndCommand(success:Boolean, result:String):void;
}
