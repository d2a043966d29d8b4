// The application shell's part in the memory manager's life: creating the page heap at launch, passing the
// system's memory warning on to every OOM listener, and marking FixedMalloc as torn down at shutdown.
#pragma once

namespace runtime {

// Launch: the worker run loops' safe lock wait, the entry lock, then the page heap with the shell's
// configuration (256 initial pages, no decommitting; the limits come from QZGC_HEAP_LIMIT and
// QZGC_HEAP_SOFT_LIMIT). Runs before anything else of the VM exists.
void startMemoryManager();

// The system's memory warning: inside the entry guard every OOM listener is asked to free what it can.
void handleMemoryWarning();

// Shutdown, before the player is dismantled: later FixedMalloc releases are ignored.
void markMemoryTeardown();

}  // namespace runtime
