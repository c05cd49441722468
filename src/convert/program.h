// Program start: the system test, the console, the handlers, then the run.
#ifndef DOORWEFT_CONVERT_PROGRAM_H_
#define DOORWEFT_CONVERT_PROGRAM_H_

namespace doorweft {

class Dos;
class Process;

// False when the run must not start: nothing is written under a system older
// than 2.0, a one-line notice under 2.0x.
bool system_supported(Dos& dos, Process& process);

// The whole program on the real platform; returns only when the system test
// fails, otherwise it ends through end_program with exit code 0.
int program_main(int argc, const char* const* argv);

}  // namespace doorweft

#endif  // DOORWEFT_CONVERT_PROGRAM_H_
