// Faults the kernel gives only now and then (an I/O error, too many open files), made
// certain for one piece of work: a seccomp filter on a thread of its own makes one system
// call fail there. The rest of the process is not affected.
#pragma once

#include <functional>

// Runs `work` on a new thread on which every call of `syscallNumber` fails with `error`,
// and waits for it. False, with `work` not run, when the kernel refuses the filter.
bool RunWithFailingSyscall(long syscallNumber, int error, const std::function<void()>& work);
