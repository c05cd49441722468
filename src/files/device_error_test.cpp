/*
 * Checks the choice of code first as a plain function over a table, then through the handler on a
 * faked system, where the counts of disk resets and of extended-error queries show what else it
 * did.
 */
#include "files/device_error.h"

#include <gtest/gtest.h>

#include "support/fake_dos.h"
#include "support/raised.h"

namespace doorweft {
namespace {

using testing::FakeDos;
using testing::raised;

// The first two rows show a sharing or lock violation overriding the number: kNotReady off disk
// gives DeviceTimeout by itself, but PermissionDenied with a lock violation. The last row shows
// that another reason, kAccessDenied, overrides nothing.
TEST(CriticalErrorCode, EveryRow) {
  const struct {
    int number;
    bool on_disk;
    int extended;
    ErrorCode code;
  } cases[] = {
      {critical_error::kGeneralFailure, true, dos_error::kSharingViolation, ErrorCode::PermissionDenied},
      {critical_error::kNotReady, false, dos_error::kLockViolation, ErrorCode::PermissionDenied},
      {critical_error::kWriteProtected, true, 0, ErrorCode::PermissionDenied},
      {critical_error::kUnknownUnit, false, 0, ErrorCode::DeviceUnavailable},
      {critical_error::kNotReady, true, 0, ErrorCode::DiskNotReady},
      {critical_error::kNotReady, false, 0, ErrorCode::DeviceTimeout},
      {critical_error::kUnknownMedia, true, 0, ErrorCode::DiskMediaError},
      {critical_error::kUnknownMedia, false, 0, ErrorCode::DeviceIOError},
      {critical_error::kOutOfPaper, false, 0, ErrorCode::OutOfPaper},
      {critical_error::kWriteFault, true, 0, ErrorCode::DeviceFault},
      {critical_error::kReadFault, true, 0, ErrorCode::DeviceIOError},
      {critical_error::kGeneralFailure, false, 0, ErrorCode::DeviceIOError},
      {3, true, dos_error::kAccessDenied, ErrorCode::DeviceIOError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(critical_error_code({c.number, c.on_disk}, c.extended), c.code);
  }
}

// raised gives back the code, so the handler's raise does not end the test and both errors go
// through one handler.
TEST(RaisingCriticalErrorHandler, ResetsTheDisksOnlyForAWriteProtectedMedium) {
  FakeDos dos;
  RaisingCriticalErrorHandler handler(dos);
  EXPECT_EQ(raised([&] { handler.on_critical_error({critical_error::kNotReady, true}); }),
            ErrorCode::DiskNotReady);
  EXPECT_EQ(dos.disk_resets(), 0);
  EXPECT_EQ(raised([&] { handler.on_critical_error({critical_error::kWriteProtected, true}); }),
            ErrorCode::PermissionDenied);
  // The count stood at 0 before, so this reset came from the second error alone.
  EXPECT_EQ(dos.disk_resets(), 1);
}

TEST(RaisingCriticalErrorHandler, AsksNoExtendedErrorOfAnOldSystem) {
  FakeDos dos;
  // Major 2 is below 3, so extended_error_if_known gives none without asking.
  dos.set_version(2, 11);
  RaisingCriticalErrorHandler handler(dos);
  EXPECT_EQ(raised([&] { handler.on_critical_error({critical_error::kOutOfPaper, false}); }),
            ErrorCode::OutOfPaper);
  EXPECT_EQ(dos.extended_error_queries(), 0);
}

}  // namespace
}  // namespace doorweft
