// Other programs (the printer and the settlement worker), and this
// process's own command line as others see it.
#ifndef ZELB_PLATFORM_PROCESS_H_
#define ZELB_PLATFORM_PROCESS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Opens the null device on each of the standard descriptors 0, 1 and 2
// that is closed: the first thing every program does, before it opens any
// file, so that no file of the bank (the lock file, an account file) is
// ever given one of them, and no screen text or operator's line lands in
// it. Where the null device cannot be opened the program ends at once
// with status 1, since it could not run without that risk. On Windows
// nothing is done: a file opened later is never given a standard handle.
void OpenClosedStandardDescriptors();

// Hands |file| (in the working folder) to the printer and waits until the
// print program has ended. On POSIX that is "lp <file>" found on PATH
// (absolute entries only, never the working folder), without a shell, its
// standard output discarded and its standard error passed through; on
// Windows it is "notepad /P <file>" through the command
// interpreter, notepad found outside the working folder. If the print
// program cannot be started, one line on standard error says so; nothing
// else happens.
void PrintFile(const std::string& file);

// Starts |program| with |args| as a separate, detached process in the
// working folder and returns at once. The program is the one standing beside
// the running executable, or else the first one on PATH; never one from the
// working folder. Its standard input is a pipe that holds |input| and then
// ends, so that what must not stand on a command line (which every user of
// the machine can read) reaches it there; its standard output and error are
// on the null device. It runs in a session of its own (on Windows without a
// console), is never waited for and never left as a zombie. If no such
// program exists, one line on standard error says so.
void StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input);

// The first line on this process's standard input, without its line end
// (LF or CR LF): what the process that started it handed over. Reads no
// further than that line end. std::nullopt if the input ends, fails or
// holds more than |max_size| bytes before a line end: a line that was not
// written whole is none. On a terminal (a console on Windows) what is
// typed does not show, but for the line end, as a password's line should
// not; the terminal is put back as it was when the read ends, also at the
// end of input and, on POSIX, when a signal ends the process.
std::optional<std::string> ReadStandardInputLine(size_t max_size);

// Overwrites argument |index| of this process's command line where the
// operating system keeps it for other processes to read (process
// listings), so that they no longer show it. |argc| and |argv| must be the
// ones main was given; argv[index] is overwritten too, so the caller copies
// the argument first. Every character of the argument, as it stands there
// (on Windows with its quotes), becomes 'x': the listings still show every
// argument in its place, and of this one only its length. Nothing happens
// unless 0 < |index| < |argc|. It reports nothing; what others read before
// the call, they keep.
//
// On POSIX that is the argument memory shown by /proc/PID/cmdline and ps.
// On Windows it is the command line in the process parameters, which
// GetCommandLineW returns and other processes read, and the copies of
// GetCommandLineA and the C runtime; a copy that cannot be found or does
// not hold argument |index| is left as it is. process-win32.cc lists what
// stays visible.
void HideArgument(int argc, char** argv, int index);

// Keeps what this process holds (a customer's password) out of core dumps,
// called first by every program: on POSIX its core file size limit becomes
// 0 and it is marked not dumpable, so that no signal, whatever the limit
// it was started with, writes its memory to a file, and no other process
// of the same user may read it through ptrace or /proc. Nothing on Windows,
// which writes no core file. A call that fails changes nothing else and is
// told to nobody: the program works on.
void KeepOutOfCoreDumps();

}  // namespace platform

#endif  // ZELB_PLATFORM_PROCESS_H_
