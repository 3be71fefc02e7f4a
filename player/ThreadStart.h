// Starting the player's threads. A thread the system cannot create is a failure its caller
// reports (std::thread throws std::system_error), never std::terminate. Each thread carries
// its name, so it can be told apart in a debugger and in /proc/<pid>/task/*/comm.
#pragma once

#include <functional>
#include <string>
#include <thread>

// Starts body on t, which must not hold a thread, named name (at most 15 characters, a
// literal). False with the system's text in AError when the thread cannot be created.
bool StartThread(std::thread& t, const char* name, std::function<void()> body, std::string& AError);

// Test seam: while set, a thread whose name it accepts is refused as the system refuses
// one it cannot create.
void SetThreadRefusal(std::function<bool(const std::string& name)> refuse);
