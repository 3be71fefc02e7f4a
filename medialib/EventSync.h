// The process-wide event synchronisation switch: on, the engine hands its events to the
// main thread and waits for them to run; off, the thread that raises an event runs it.
#pragma once

bool EventSyncEnabled();
void SetEventSyncEnabled(bool value);
