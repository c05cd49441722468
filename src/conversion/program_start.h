// Program start: the system test and what the run takes over before it.
#ifndef DOORWEFT_CONVERSION_PROGRAM_START_H_
#define DOORWEFT_CONVERSION_PROGRAM_START_H_

namespace doorweft {

class Console;
class Dos;
class Process;
class TextFiles;

// False when the run must not start: nothing is written under a system older
// than 2.0, a one-line notice under 2.0x.
bool system_supported(Dos& dos, Process& process);

// What program start takes over before the run: the console, the SCRN:
// output, the critical-error handler, and the file-size signal ignored.
void start_program(Console& console, TextFiles& files, Process& process);

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_PROGRAM_START_H_
