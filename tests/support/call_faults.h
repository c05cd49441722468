// Test helper: the lock and truncate calls of this process made to fail, for
// the code under test to meet. The test binary alone is linked with these
// calls wrapped (CMakeLists.txt); the program never is.
#ifndef DOORWEFT_TESTS_SUPPORT_CALL_FAULTS_H_
#define DOORWEFT_TESTS_SUPPORT_CALL_FAULTS_H_

namespace doorweft::testing {

enum class FaultyCall { Fcntl, Flock, Ftruncate };

struct CallFault {
  FaultyCall call = FaultyCall::Fcntl;
  int command = 0;  // for fcntl, the one command that fails
  int host_errno = 0;
  int times = -1;   // calls that fail before the rest succeed; -1 all
};

// Armed from its construction to its end; one at a time.
class InjectedFault {
 public:
  explicit InjectedFault(const CallFault& fault);
  ~InjectedFault();
  InjectedFault(const InjectedFault&) = delete;
  InjectedFault& operator=(const InjectedFault&) = delete;

  // How many calls it has failed.
  int failed() const;
};

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_CALL_FAULTS_H_
