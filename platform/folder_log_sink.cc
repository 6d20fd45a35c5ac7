// The log file of the working folder that a POSIX worker without a system
// log writes (platform/operator_sink.h); built on the file layer, so that
// it goes through the environment in force.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/operator_sink.h"

namespace platform {
namespace {

class FolderLogSink : public OperatorSink {
 public:
  FolderLogSink(std::string name, const std::string& program, int64_t pid)
      : name_(std::move(name)),
        prefix_(program + ": "),
        tag_(program + "[" + std::to_string(pid) + "]: ") {}

  bool Write(std::string_view line) override {
    if (line.substr(0, prefix_.size()) == std::string_view(prefix_)) {
      line.remove_prefix(prefix_.size());
    }
    const bool made = LookUp(name_) == Entry::kMissing;
    const std::unique_ptr<File> file = File::Open(name_, File::Mode::kAppend, Access::kOwnerOnly);
    if (!file) return false;
    const DateTime now = LocalDateTime();
    if (!file->AppendShared(now.date + " " + now.time + " " + tag_ + std::string(line) + "\n")) {
      // A full disk leaves no empty file behind that this line made.
      if (made && file->Size() == 0) (void)RemoveFile(name_);
      return false;
    }
    if (file->Size() > kFolderLogMaxSize) RenameIfFull();
    return true;
  }

 private:
  void RenameIfFull() {
    const std::unique_ptr<Lock> lock = Lock::TryUncounted(kFolderLockSlot);
    if (!lock) return;  // another holder: a later line renames it
    const std::unique_ptr<File> now = File::Open(name_, File::Mode::kRead);
    if (!now || now->Size() <= kFolderLogMaxSize) return;
    (void)RenameDurably(*lock, name_, name_ + ".1");
  }

  const std::string name_;
  const std::string prefix_;  // what begins each line given: "slowpay: "
  const std::string tag_;     // what begins each line written: "slowpay[123]: "
};

}  // namespace

std::unique_ptr<OperatorSink> NewFolderLogSink(std::string name, const std::string& program,
                                               int64_t pid) {
  return std::make_unique<FolderLogSink>(std::move(name), program, pid);
}

}  // namespace platform
