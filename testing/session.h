// Scripted sessions: a program run in a folder with its standard input
// given in full, its output and exit status collected.
#ifndef ZELB_TESTING_SESSION_H_
#define ZELB_TESTING_SESSION_H_

#include <string>
#include <vector>

namespace testing_support {

struct SessionResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 if it did not end by itself
  bool timed_out = false;
};

// Runs |program| with |args| in the current folder, |input| on its
// standard input (then closed), and waits up to |timeout_seconds|; a
// program still running then is killed.
SessionResult RunSession(const std::string& program, const std::string& input,
                         const std::vector<std::string>& args = {}, int timeout_seconds = 20);

// The path of a built program, by name ("teller", "slowpay", ...).
std::string BinPath(const std::string& name);

// |text| with every occurrence of each of |blocks| that starts a line
// replaced by |token|, and every screen clear by "[clear]". Blocks are
// tried longest first.
std::string ReplaceBlocks(const std::string& text, std::vector<std::string> blocks,
                          const std::string& token);

}  // namespace testing_support

#endif  // ZELB_TESTING_SESSION_H_
