// Other programs: the printer and the settlement worker.
#ifndef ZELB_PLATFORM_PROCESS_H_
#define ZELB_PLATFORM_PROCESS_H_

#include <string>
#include <vector>

namespace platform {

// Hands |file| (in the working folder) to the printer and waits until the
// print program has ended. On POSIX that is "lp <file>" found on PATH
// (absolute entries only, never the working folder), without a shell, its standard output discarded and its standard error
// passed through; on Windows it is "notepad /P <file>" through the command
// interpreter, notepad found outside the working folder. If the print
// program cannot be started, one line on standard error says so; nothing
// else happens.
void PrintFile(const std::string& file);

// Starts |program| with |args| as a separate, detached process in the
// working folder and returns at once. The program is the one standing beside
// the running executable, or else the first one on PATH; never one from the
// working folder. It runs in a session of its own, with its standard streams
// on the null device, is never waited for and never left as a zombie. If no
// such program exists, one line on standard error says so.
void StartDetached(const std::string& program,
                   const std::vector<std::string>& args);

}  // namespace platform

#endif  // ZELB_PLATFORM_PROCESS_H_
