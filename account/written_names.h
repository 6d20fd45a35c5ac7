// The names of the working folder that the programs write, each with the
// lock that guards it, and how it is written: the one table by which the
// start of every program sweeps what a killed program left.
//
// A writer holds the name's lock from before its temporary file (or its
// scratch file) exists until the file is renamed or removed, so one whose
// lock is free at the start is no one's.
//
// The platform checks every write of these names against this table
// (platform::SetNameGuard, with GuardingLockSlot): a program that links
// this table in, as every program's start does through RemoveStaleFiles,
// has it set before main runs, so that no write can come first. The
// platform stands below this layer and cannot name the table itself.
#ifndef ZELB_ACCOUNT_WRITTEN_NAMES_H_
#define ZELB_ACCOUNT_WRITTEN_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace account {

// The programs that write in the working folder.
enum class Program {
  kTeller,   // the front end
  kWorker,   // the settlement worker
  kClassic,  // the classic edition, which writes only account files and the receipt
};

struct WrittenName {
  enum class Form {
    kFolderFile,   // |pattern| is the name; the folder lock guards it
    kReceiptFile,  // |pattern| is the name; the receipt lock guards it
    kAccountFile,  // "<acc>" and then a fixed ending; the account's lock guards it
    kDeposit,      // a pending deposit's name; the account's lock guards it
    kWorkerLog,    // "slowpay-" a host name (of [A-Za-z0-9._-]) ".log": the
                   // worker's own log where its machine has no system log;
                   // the folder lock guards its renaming to NAME.1
    kLogArchive,   // "log-" a number of six digits or more ".html": a page of
                   // the activity log moved aside; the folder lock guards it
  };
  enum class How {
    kReplaced,    // through its temporary name, the name + platform::kTemporarySuffix
    kScratch,     // made and removed within one hold of its lock
    kInPlace,     // written where it stands, under its lock: nothing to sweep
    kAppended,    // appended where it stands under no lock, by the workers of
                  // every machine at once, and renamed under its lock:
                  // nothing to sweep
    kRenamedNew,  // made by a rename that never replaces, and never touched
                  // again: nothing to sweep
  };
  const char* pattern;  // "log.html", "<acc>.zb", "<acc>.pending-<due>-<n>", "slowpay-<host>.log",
                        // "log-<n>.html"
  Form form;
  How how;
  // The programs that write it.
  bool teller;
  bool worker;
  bool classic;
};

// The slot of the receipt lock, which guards the receipt from its write to
// the end of its print, so that no other program's receipt replaces it
// before the printer has read it. It lies past every account's slot
// (AccountLockSlot). In the lock order it stands where an account's lock
// does: taken while no other lock is held, and the folder lock may follow.
constexpr uint64_t kReceiptLockSlot = 111111;

// Every name that any program writes in the working folder.
extern const std::vector<WrittenName> kWrittenNames;

// The slot of the lock that guards |path|, a name of the table written by
// any program in any way; std::nullopt for any other name.
std::optional<uint64_t> GuardingLockSlot(const std::string& path);

// The slot of the lock that guards |path| if |program| writes it through
// its temporary name; std::nullopt for any other name.
std::optional<uint64_t> TemporaryLockSlot(Program program, const std::string& path);

// Removes from |names|, a listing of the working folder, what killed runs
// of |program| left: each temporary file of a name that it writes, and each
// of its scratch files, if the lock that guards it is free at once. Any
// other name is never touched.
void RemoveStaleFiles(Program program, const std::vector<std::string>& names);

}  // namespace account

#endif  // ZELB_ACCOUNT_WRITTEN_NAMES_H_
