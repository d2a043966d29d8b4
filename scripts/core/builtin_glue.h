// The complete native class types that the builtin library's [native] metadata names, for the sizes in
// its generated class manifest.
#pragma once

#include "vm/core/builtin_classes.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_object.h"
#include "vm/lib/amf_stream_objects.h"
#include "vm/lib/array_class.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/date_object.h"
#include "vm/lib/dictionary_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/mutex_state.h"
#include "vm/lib/namespace_class.h"
#include "vm/lib/number_natives.h"
#include "vm/lib/object_natives.h"
#include "vm/lib/proxy_object.h"
#include "vm/lib/qname_object.h"
#include "vm/lib/regexp_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xmllist_object.h"
