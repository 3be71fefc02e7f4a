// Hands a call from a station-service thread to the main thread (the thread of the
// QCoreApplication). Safe at every moment of exit: once the program has closed the door
// (CloseMainThreadCalls), calls are refused and callers waiting for one are let go. The
// process's Qt dispatcher (QtMainThreadDispatcher.h) carries them.
#pragma once

#include <functional>

// Queues fn to run once on the main thread and returns without waiting; fn is also
// destroyed there. Returns false, and drops fn, when there is no application object or the
// door is closed.
bool PostToMainThread(std::function<void()> fn);

// Runs fn at once when called on the main thread, else queues it there as PostToMainThread
// does: a report that may come from either side keeps its order with the main thread's own.
void RunOrPostToMainThread(std::function<void()> fn);

// Runs fn on the main thread and waits until it has run; on the main thread itself fn runs
// at once. Returns false when fn did not run to its end: no application object, the door
// closed before the main thread came to it, or fn threw (the error goes on to the main
// thread's handler; the caller is let go all the same).
bool SendToMainThread(std::function<void()> fn);

// Called by the program on the main thread as it leaves its event loop, before the
// application object goes: no call is taken any more, and every thread waiting in
// SendToMainThread returns false.
void CloseMainThreadCalls();

// For tests that go on with a new event loop after closing: takes calls again.
void ReopenMainThreadCalls();
