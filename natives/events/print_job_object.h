// A script PrintJob: an event dispatcher of its own type, so that its creation can be refused where
// printing is not available (events_glue.cpp: only the primary player makes one).
#pragma once

#include "natives/events/event_dispatcher_object.h"

namespace coreplayer {

class PrintJobObject : public EventDispatcherObject {
 public:
  using EventDispatcherObject::EventDispatcherObject;
};

}  // namespace coreplayer
