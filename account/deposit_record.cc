/*
 * Turns a pending deposit into the text of its record and back, and builds and takes apart the
 * names of deposit files. The writing and the parsing side share the state words, the name mark
 * and the order of the lines, so a change to one needs the same change in the other. Parsing
 * checks only the form of a record; whether the numbers of a begun credit agree with each other is
 * left to CreditAddsUp. No state is kept between calls.
 */
#include "account/deposit_record.h"

#include <charconv>
#include <vector>

namespace account {
namespace {

const char kPendingState[] = "pending";
const char kApplyingState[] = "applying";
const char kNameMark[] = ".pending-";

// The balance comes first, then the account number and the password, the order in which
// ParseAccountFile gets the line back.
std::string NumbersLine(const AccountNumbers& stored) {
  return std::to_string(stored.Balance) + " " + std::to_string(stored.AccNum) + " " +
         std::to_string(stored.Pass) + "\n";
}

// A whole decimal number, nothing before or after it.
template <typename Number>
bool ParseNumber(std::string_view text, Number* value) {
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, *value);
  // std::from_chars stops at the first character that doesn't fit, so "1x0" ends before |end| and
  // fails; a value too large for Number gives an error. A minus sign is accepted, so a negative
  // amount gets past parsing.
  return !text.empty() && error == std::errc() && last == end;
}

// Digits only, at least one.
bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The lines of |text|, each without its line end, LF or CR LF; a text whose
// last line has no line end gives none.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A record cut inside its last number could still read as a shorter valid number; the missing
  // line end gives it away.
  if (text.empty() || text.back() != '\n') return lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    // Only one CR goes: "pending\r\r\n" keeps the other and then matches no state.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The numbers in the clear, with the password that they store.
AccountNumbers Plain(const AccountNumbers& stored) { return Decrypt(stored, stored.Pass ^ kMask); }

}  // namespace

const char kDamagedSuffix[] = ".damaged";
const char kRefusedSuffix[] = ".refused";
const char kEarlierAccountSuffix[] = ".earlier-account";

std::string FormatPendingDeposit(const PendingDeposit& deposit) {
  const bool applying = deposit.state == PendingDeposit::State::kApplying;
  std::string text = std::string(applying ? kApplyingState : kPendingState) + "\n" + deposit.acc +
                     "\n" + std::to_string(deposit.amount) + "\n" + std::to_string(deposit.due) +
                     "\n" + std::to_string(deposit.pass_enc) + "\n";
  // A pending record ends here, whatever |before| and |after| hold.
  if (!applying) return text;
  text += NumbersLine(deposit.before) + NumbersLine(deposit.after);
  return deposit.name.empty() ? text : text + deposit.name + "\n";
}

std::optional<PendingDeposit> ParsePendingDeposit(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  // Five lines are a pending record, seven or eight an applying one; six would hold the numbers
  // before the credit but not those after. This also keeps the indexes below in range.
  if (lines.size() < 5 || lines.size() > 8 || lines.size() == 6) return std::nullopt;
  PendingDeposit deposit;
  if (lines[0] == kApplyingState && lines.size() >= 7) {
    deposit.state = PendingDeposit::State::kApplying;
  } else if (lines[0] != kPendingState || lines.size() != 5) {
    return std::nullopt;
  }
  deposit.acc = std::string(lines[1]);
  if (!IsAccountValue(deposit.acc) || !ParseNumber(lines[2], &deposit.amount) ||
      !ParseNumber(lines[3], &deposit.due) || !ParseNumber(lines[4], &deposit.pass_enc)) {
    return std::nullopt;
  }
  // A pending record has no lines[5], so it must return before the next step.
  if (deposit.state == PendingDeposit::State::kPending) return deposit;
  const std::optional<AccountNumbers> before = ParseAccountFile(lines[5]);
  const std::optional<AccountNumbers> after = ParseAccountFile(lines[6]);
  if (!before || !after) return std::nullopt;
  deposit.before = *before;
  deposit.after = *after;
  if (lines.size() == 7) return deposit;
  // The deposit's own name, due when the record says.
  deposit.name = std::string(lines[7]);
  const std::optional<DepositName> named = ParseDepositName(deposit.name);
  // The name has to agree with the record's own account and due moment; its last number stands
  // nowhere else in the record.
  if (!named || named->acc != deposit.acc || named->due != deposit.due) return std::nullopt;
  return deposit;
}

bool CreditAddsUp(const PendingDeposit& deposit) {
  const AccountNumbers before = Plain(deposit.before);
  AccountNumbers credited = before;
  // Summed in 64 bits: 2147483600 + 100 is 2147483700, which the cast to 32 bits changes, so the
  // comparison below refuses a balance that would overflow.
  const int64_t sum = int64_t{before.Balance} + deposit.amount;
  credited.Balance = static_cast<int32_t>(sum);
  // Comparing all the stored numbers at once also catches a changed account number or password.
  return deposit.amount >= 0 && sum == credited.Balance &&
         deposit.pass_enc == deposit.before.Pass && Encrypt(credited) == deposit.after;
}

std::string FormatDepositName(const std::string& acc, int64_t due, int n) {
  // A negative |due| would give a name that ParseDepositName refuses, since it takes digits only.
  return DepositNamePrefix(acc) + std::to_string(due) + "-" + std::to_string(n);
}

std::string DepositNamePrefix(const std::string& acc) { return acc + kNameMark; }

std::string CreditFileName(const std::string& acc) { return acc + ".credit"; }

std::optional<DepositName> ParseDepositName(std::string_view name) {
  const size_t mark = name.find(kNameMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view rest = name.substr(mark + std::string_view(kNameMark).size());
  // The first dash splits the rest, so in "-100-0" the due part is empty and the name is refused.
  const size_t dash = rest.find('-');
  DepositName parsed;
  parsed.acc = std::string(name.substr(0, mark));
  // The missing dash is tested before |dash| + 1 is used, which would wrap to 0. The due moment
  // must fit 64 bits; the last number is only checked for digits, never converted.
  if (!IsAccountValue(parsed.acc) || dash == std::string_view::npos ||
      !IsDigits(rest.substr(0, dash)) || !IsDigits(rest.substr(dash + 1)) ||
      !ParseNumber(rest.substr(0, dash), &parsed.due)) {
    return std::nullopt;
  }
  return parsed;
}

// Looser than ParseDepositName: the mark may stand anywhere, with anything around it.
bool NamesDeposit(std::string_view text) { return text.find(kNameMark) != std::string_view::npos; }

}  // namespace account
