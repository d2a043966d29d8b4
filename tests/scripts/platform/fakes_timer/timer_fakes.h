// Fakes of the Timer natives (running, stop, _start, _timerDispatch) for the tests of Timer's compiled
// members: `_start` registers an interval timer with the player's timer registry (IntervalMgr) that calls
// the tick function on each firing, so a test drives the timers by the player's clock and
// IntervalMgr::fireDueTimers; an error that leaves the tick function is reported as uncaught.
#pragma once

namespace scripts_platform::fakes {

// Cancels every registered timer and drops the fakes' state. Call inside the player's entry, before the core
// that made the timers goes away.
void resetTimerFakes();

}  // namespace scripts_platform::fakes
