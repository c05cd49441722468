/*
 * Runs a table of host errors through dos_failure_for and compares all three fields of each
 * answer, so a row also fails when a field that should keep its default is set. Rows that share an
 * errno differ in the call, which checks the branches inside a case too.
 */
#include "platform/files/posix_error_table.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files/dos.h"

namespace doorweft {
namespace {

TEST(HostErrors, EveryRow) {
  const struct {
    int host_errno;
    HostCall call;
    // Matters for ENOSPC and EDQUOT only: ENOSPC at Write with false gives out of paper, with true
    // it would give 31.
    bool on_disk;
    // Plain DOS numbers, so a wrong value behind a dos_error constant fails here too; 0 in rows
    // that expect a critical error.
    int error;
    int extended;
    // -1 where no critical error is expected, as 0 is itself one.
    int critical;
  } cases[] = {
      {ENOENT, HostCall::Open, true, 2, 0, -1},
      {ENOENT, HostCall::Create, true, 3, 0, -1},
      {ENOTDIR, HostCall::Open, true, 3, 0, -1},
      {ENAMETOOLONG, HostCall::Create, true, 3, 0, -1},
      {ELOOP, HostCall::Open, true, 3, 0, -1},
      {EMFILE, HostCall::Open, true, 4, 0, -1},
      {ENFILE, HostCall::Create, true, 4, 0, -1},
      {EACCES, HostCall::Open, true, 5, 0, -1},
      {EPERM, HostCall::Write, true, 5, 0, -1},
      {EISDIR, HostCall::Open, true, 5, 0, -1},
      {ETXTBSY, HostCall::Open, true, 5, 32, -1},
      {EBUSY, HostCall::Open, false, 5, 32, -1},
      {EAGAIN, HostCall::Open, true, 5, 33, -1},
      {ENOSPC, HostCall::Create, true, 5, 82, -1},
      {EDQUOT, HostCall::Create, true, 5, 82, -1},
      {ENOSPC, HostCall::Write, false, 0, 0, critical_error::kOutOfPaper},
      {ENOSPC, HostCall::Close, true, 39, 0, -1},
      {EDQUOT, HostCall::Close, true, 39, 0, -1},
      {EBADF, HostCall::Close, true, 6, 0, -1},
      {EROFS, HostCall::Open, true, 0, 0, critical_error::kWriteProtected},
      {ENXIO, HostCall::Open, false, 0, 0, critical_error::kUnknownUnit},
      {ENODEV, HostCall::Open, false, 0, 0, critical_error::kUnknownUnit},
      {ENOMEDIUM, HostCall::Open, true, 0, 0, critical_error::kNotReady},
      {EMEDIUMTYPE, HostCall::Open, true, 0, 0, critical_error::kUnknownMedia},
      {EPIPE, HostCall::Write, false, 0, 0, critical_error::kWriteFault},
      {EIO, HostCall::Write, true, 0, 0, critical_error::kWriteFault},
      {EIO, HostCall::Read, true, 0, 0, critical_error::kReadFault},
      {EIO, HostCall::Close, true, 0, 0, critical_error::kGeneralFailure},
      {EINVAL, HostCall::Read, true, 31, 0, -1},
      {ENOENT, HostCall::Read, true, 31, 0, -1},
  };
  for (const auto& c : cases) {
    // The rows share the checks below, so a failure needs its errno shown; ENOENT and EIO have
    // three rows each, told apart by the expected values.
    SCOPED_TRACE(c.host_errno);
    const HostFailure failure = dos_failure_for(c.host_errno, c.call, c.on_disk);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(failure.extended, c.extended);
    EXPECT_EQ(failure.critical, c.critical);
  }
}

}  // namespace
}  // namespace doorweft
