// Test helper: writes events to the activity log of the working folder.
//   log_event_writer COUNT ACCOUNT ACTION AMOUNT RESULT
// calls WriteLog COUNT times with the other four numbers and the background
// "background.jpg";
//   log_event_writer owed ID DATE TIME ACCOUNT ACTION AMOUNT
// writes that owed event under a folder lock of its own, its record kept in
// "record-ID" (and read from it first, as an entry's), with exit status
// 0 when it is written, 1 when its record finds it on the page, 6 when it is
// written again, 3 when not, 4 when the page cannot be read.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "htmllog/activity_log.h"

namespace {

// The file that stands in for the entry of the owed event |id|, which
// keeps its record.
std::string RecordFile(const std::string& id) { return "record-" + id; }

int WriteOwed(char** argv) {
  // The tests pass well-formed numbers.
  OwedEvent event{argv[2],
                  {argv[3], argv[4]},
                  std::atoi(argv[5]),  // NOLINT(cert-err34-c)
                  std::atoi(argv[6]),
                  std::atoi(argv[7]),  // NOLINT(cert-err34-c)
                  ""};
  std::ifstream(RecordFile(event.id)) >> event.record;
  platform::FolderLock lock;
  const OwedLogResult written =
      WriteOwedEvent(lock, event, "background.jpg", [&event](const std::string& record) {
        std::ofstream kept(RecordFile(event.id), std::ios::trunc);
        kept << record << std::flush;
        return kept ? platform::Status() : platform::Status::Error("write", "record", "failed");
      });
  switch (written) {
    case OwedLogResult::kWritten: return 0;
    case OwedLogResult::kOnPage: return 1;
    case OwedLogResult::kWrittenAgain: return 6;
    case OwedLogResult::kNotWritten: return 3;
    case OwedLogResult::kUnreadable: return 4;
  }
  return 5;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::string(argv[1]) == "owed") return WriteOwed(argv);
  if (argc != 6) {
    std::cerr << "usage: log_event_writer COUNT ACCOUNT ACTION AMOUNT RESULT\n"
                 "       log_event_writer owed ID DATE TIME ACCOUNT ACTION AMOUNT\n";
    return 2;
  }
  // The tests pass well-formed numbers.
  const int count = std::atoi(argv[1]);  // NOLINT(cert-err34-c)
  for (int i = 0; i < count; ++i) {
    WriteLog(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),  // NOLINT(cert-err34-c)
             static_cast<char>(std::atoi(argv[5])), "background.jpg");    // NOLINT(cert-err34-c)
  }
  return 0;
}
