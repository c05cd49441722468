// Device errors: the error codes of critical errors, and the handler that
// raises them from inside the failing call, so that nobody is ever asked
// whether to abort, retry or fail.
#ifndef DOORWEFT_FILES_DEVICE_ERROR_H_
#define DOORWEFT_FILES_DEVICE_ERROR_H_

#include <optional>

#include "failure/error_code.h"
#include "platform/files/dos.h"

namespace doorweft {

// The reason the system gives for the last failed call; none before version
// 3, which cannot be asked.
std::optional<int> extended_error_if_known(Dos& dos);

// extended_error is the reason the system gives for the failed call (0 when
// it cannot be asked).
ErrorCode critical_error_code(const CriticalError& error, int extended_error);

class RaisingCriticalErrorHandler final : public CriticalErrorHandler {
 public:
  explicit RaisingCriticalErrorHandler(Dos& dos) : dos_(dos) {}
  // Raises the code of the error; resets the disks after a write-protected
  // medium first.
  [[noreturn]] void on_critical_error(const CriticalError& error) override;

 private:
  Dos& dos_;
};

}  // namespace doorweft

#endif  // DOORWEFT_FILES_DEVICE_ERROR_H_
