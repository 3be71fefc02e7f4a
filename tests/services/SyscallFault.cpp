/*
 * Makes one system call fail with a chosen errno for one piece of work. The work runs on a new
 * thread that installs a seccomp filter before it starts, so only that thread and the threads it
 * starts are affected.
 */
#include "SyscallFault.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <thread>

namespace {

// Filters apply to the calling thread and the threads it starts later, never to others.
bool InstallFilter(long syscallNumber, int error) {
  // Loads the call number. On a match, execution falls through to return the error, masked to the
  // data bits. Otherwise it skips one instruction to allow the call.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(syscallNumber), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // The seccomp filter is installed only after no-new-privileges succeeds, because && stops at the
  // first failure.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

bool RunWithFailingSyscall(long syscallNumber, int error, const std::function<void()>& work) {
  bool installed = false;
  std::thread faulty([&] {
    installed = InstallFilter(syscallNumber, error);
    if (installed) work();
  });
  faulty.join();
  return installed;
}
