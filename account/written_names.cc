/*
 * Maps a path in the working folder to the slot of the lock that guards it, and sweeps leftovers
 * by that same mapping. LockSlot walks the table, narrows it by program and by way of writing, and
 * asks SlotIfNamed whether the path fits an entry's form. The public lookups are LockSlot with
 * different filters, and the sweep uses it for temporaries and scratch files alike. A static
 * initializer hands the unfiltered lookup to the platform, and it relies on the table being
 * defined earlier in this file.
 */
#include "account/written_names.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "account/account_file.h"
#include "account/account_store.h"
#include "account/deposit_record.h"
#include "htmllog/log_index.h"
#include "platform/file.h"

namespace account {

using Form = WrittenName::Form;
using How = WrittenName::How;

// The pattern is compared as text for the folder file, receipt and account file forms. For
// deposits, worker logs and archives a parser decides, and changing the pattern alone changes
// nothing.
const std::vector<WrittenName> kWrittenNames = {
    // The name, its form, how it is written, and whether teller, the worker and
    // the classic edition write it.
    {"log.html", Form::kFolderFile, How::kReplaced, true, false, false},
    {"log-<n>.html", Form::kLogArchive, How::kRenamedNew, true, false, false},
    {"log-index.html", Form::kFolderFile, How::kReplaced, true, false, false},
    {"outfile.txt", Form::kFolderFile, How::kScratch, true, false, false},
    {"style.css", Form::kFolderFile, How::kInPlace, true, false, false},
    {"background.jpg", Form::kFolderFile, How::kReplaced, true, false, false},
    {"recipt.txt", Form::kReceiptFile, How::kReplaced, true, false, true},
    {"zAd.ad", Form::kFolderFile, How::kReplaced, true, false, false},
    {"<acc>.zb", Form::kAccountFile, How::kReplaced, true, true, true},
    {"<acc>.credit", Form::kAccountFile, How::kReplaced, true, true, false},
    {"<acc>.owed", Form::kAccountFile, How::kReplaced, true, false, false},
    {"<acc>.pending-<due>-<n>", Form::kDeposit, How::kReplaced, true, true, false},
    {"slowpay-<host>.log", Form::kWorkerLog, How::kAppended, false, true, false},
};

namespace {

// Its length is what gets cut off a pattern to leave the ending: "<acc>.zb" without its first 5
// characters is ".zb".
constexpr std::string_view kAccountPlace = "<acc>";
constexpr std::string_view kWorkerLogStart = "slowpay-";
constexpr std::string_view kWorkerLogEnd = ".log";

// "slowpay-HOST.log", HOST as the worker makes it of its host name.
bool NamesWorkerLog(std::string_view path) {
  // The length comes first: a path under 12 characters could let start and end overlap, and size()
  // - 4 would wrap below zero for one under 4.
  if (path.size() < kWorkerLogStart.size() + kWorkerLogEnd.size() ||
      path.substr(0, kWorkerLogStart.size()) != kWorkerLogStart ||
      path.substr(path.size() - kWorkerLogEnd.size()) != kWorkerLogEnd) {
    return false;
  }
  const std::string_view host = path.substr(
      kWorkerLogStart.size(), path.size() - kWorkerLogStart.size() - kWorkerLogEnd.size());
  // No slash is in the set, so a path into another folder is never taken for a worker's log.
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

bool WrittenBy(const WrittenName& written, Program program) {
  switch (program) {
    case Program::kTeller: return written.teller;
    case Program::kWorker: return written.worker;
    case Program::kClassic: return written.classic;
  }
  // Reached only by a value outside the enum; leaving out a default lets compilers warn when a new
  // program has no case.
  return false;
}

// The lock slot of |path| if it is a name of |written|'s pattern.
std::optional<uint64_t> SlotIfNamed(const WrittenName& written, const std::string& path) {
  switch (written.form) {
    case Form::kFolderFile:
      if (path == written.pattern) return platform::kFolderLockSlot;
      return std::nullopt;
    case Form::kReceiptFile:
      if (path == written.pattern) return kReceiptLockSlot;
      return std::nullopt;
    case Form::kAccountFile: {
      // Without a dot, find gives npos and the whole path becomes |acc|; the rest is then empty
      // and equals no ending.
      const std::string acc = path.substr(0, path.find('.'));
      const std::string_view ending =
          std::string_view(written.pattern).substr(kAccountPlace.size());
      // The rest must equal the ending exactly: "12345.zb.new" leaves ".zb.new", which is not
      // ".zb", so a temporary is not itself a name of the table.
      if (IsAccountValue(acc) && path.substr(acc.size()) == ending) return AccountLockSlot(acc);
      return std::nullopt;
    }
    case Form::kDeposit: {
      const std::optional<DepositName> named = ParseDepositName(path);
      if (named) return AccountLockSlot(named->acc);
      return std::nullopt;
    }
    case Form::kWorkerLog:
      if (NamesWorkerLog(path)) return platform::kFolderLockSlot;
      return std::nullopt;
    case Form::kLogArchive:
      if (ArchiveNumber(path)) return platform::kFolderLockSlot;
      return std::nullopt;
  }
  return std::nullopt;
}

// The slot of the lock that guards |path| among the names that |program|
// writes in the way |how|, or among all names without them.
std::optional<uint64_t> LockSlot(std::optional<Program> program, std::optional<How> how,
                                 const std::string& path) {
  // The first entry that fits decides, so two entries that could fit one path must agree on its
  // lock.
  for (const WrittenName& written : kWrittenNames) {
    if (how && written.how != *how) continue;
    if (program && !WrittenBy(written, *program)) continue;
    if (const std::optional<uint64_t> slot = SlotIfNamed(written, path)) return slot;
  }
  return std::nullopt;
}

// Every write of the table's names is checked against it from the start.
const bool kNamesGuarded = [] {
  // Runs during static initialization, after kWrittenNames above, since one file's variables are
  // initialized in order. The bool exists only to make this call happen.
  platform::SetNameGuard(&GuardingLockSlot);
  return true;
}();

}  // namespace

std::optional<uint64_t> GuardingLockSlot(const std::string& path) {
  return LockSlot(std::nullopt, std::nullopt, path);
}

std::optional<uint64_t> TemporaryLockSlot(Program program, const std::string& path) {
  // |path| is the final name, without the temporary suffix. Scratch, in-place, appended and
  // renamed names are filtered out, so their entries never give a slot here.
  return LockSlot(program, How::kReplaced, path);
}

void RemoveStaleFiles(Program program, const std::vector<std::string>& names) {
  platform::RemoveStaleTemporaries(
      names, [program](const std::string& path) { return TemporaryLockSlot(program, path); });
  // Scratch files carry no temporary suffix, so the listed name is looked up as it stands. Only
  // teller has such an entry; for the other programs this loop removes nothing.
  for (const std::string& name : names) {
    if (const std::optional<uint64_t> slot = LockSlot(program, How::kScratch, name)) {
      platform::RemoveIfUnguarded(*slot, name);
    }
  }
}

}  // namespace account
