// The outcome of an operation that can fail: OK, or which operation failed
// on which name of the working folder, and why in the system's own words
// (strerror on POSIX, FormatMessage on Windows). It carries no file's
// content and no password, so that its text may go to the operator's log
// (platform/operator_log.h) as it stands.
#ifndef ZELB_PLATFORM_STATUS_H_
#define ZELB_PLATFORM_STATUS_H_

#include <string>
#include <utility>

namespace platform {

class Status {
 public:
  // Success.
  Status() = default;
  // |operation| on |path| failed because of |cause|, for example ("replace",
  // "12345.zb", "No space left on device"). |missing| marks a failure whose
  // cause is that nothing has the name: it decides an outcome ("Wrong
  // Account Number") without being a fault to report.
  static Status Error(std::string operation, std::string path, std::string cause,
                      bool missing = false) {
    return Status(std::move(operation), std::move(path), std::move(cause), missing);
  }

  bool ok() const { return operation_.empty(); }
  // ok(), so that a test or a condition reads a Status as the bool that
  // such calls returned before they told why.
  explicit operator bool() const { return ok(); }
  // Failed only because nothing had the name.
  bool missing() const { return missing_; }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  const std::string& cause() const { return cause_; }

  // "12345.zb: replace: No space left on device"; "OK" for success.
  std::string ToString() const {
    if (ok()) return "OK";
    return path_.empty() ? operation_ + ": " + cause_ : path_ + ": " + operation_ + ": " + cause_;
  }

 private:
  Status(std::string operation, std::string path, std::string cause, bool missing)
      : operation_(std::move(operation)),
        path_(std::move(path)),
        cause_(std::move(cause)),
        missing_(missing) {}
  std::string operation_;  // empty for success
  std::string path_;
  std::string cause_;
  bool missing_ = false;
};

// Sets *|status| to |value| where the caller asked for one: the out-parameter
// of a call that gives another result beside its Status.
inline void SetStatus(Status* status, Status value) {
  if (status) *status = std::move(value);
}

}  // namespace platform

#endif  // ZELB_PLATFORM_STATUS_H_
