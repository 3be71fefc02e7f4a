// Hands a call from a station-service thread to the main thread (the thread of the
// QCoreApplication) without waiting for it.
#pragma once

#include <functional>

// Queues fn to run once on the main thread; fn is also destroyed there. Returns false, and
// drops fn, when there is no application object to run it.
bool PostToMainThread(std::function<void()> fn);
