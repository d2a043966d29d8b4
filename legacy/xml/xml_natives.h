// Class 253, the XML and XMLNode natives (xml_natives.cpp), and the property installers of the objects that
// the legacy value reader restores as documents.
#pragma once

#include "legacy/object/script_object.h"

namespace coreplayer {

// The dispatcher of class 253: 0 the XMLNode constructor (type, string), 9 the XML constructor (text), 13
// the LoadVars constructor step; 1 cloneNode, 2 removeNode, 3 insertBefore, 4 appendChild, 5
// hasChildNodes, 6 toString, 7 the namespace of a prefix, 8 the prefix of a namespace; on documents 10
// createElement, 11 createTextNode, 12 parse.
void legacyXmlNative(NativeCallInfo& call);
// The document's accessor properties (contentType, docTypeDecl, ignoreWhite, loaded, status, xmlDecl).
void xmlDocumentProperty(NativeCallInfo& call);
// The document's properties on the object itself (not enumerated) with the node's on its prototype, and
// the node's alone.
void installXmlDocumentProperties(ScriptObject* object);
void installXmlNodeProperties(ScriptObject* object);

}  // namespace coreplayer
