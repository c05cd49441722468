// Program start: the system test, the console, the handlers, then the run.
#ifndef DOORWEFT_CONVERSION_PROGRAM_H_
#define DOORWEFT_CONVERSION_PROGRAM_H_

namespace doorweft {

class Console;
class Dos;
class Process;
class TextFiles;

// False when the run must not start: nothing is written under a system older
// than 2.0, a one-line notice under 2.0x.
bool system_supported(Dos& dos, Process& process);

// What program start takes over before the run: the console, the SCRN:
// output, the critical-error handler and the break state.
void start_program(Console& console, TextFiles& files, Process& process);

// The whole program on the real platform; returns only when the system test
// fails, otherwise it ends through end_program with exit code 0.
int program_main(int argc, const char* const* argv);

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_PROGRAM_H_
