// The slowing of password guesses at the keyboard. The attempts at a
// sign-in stay unlimited, but where they are typed at a terminal, after
// the third wrong password in a row in one run (for any accounts that
// exist), the answer to every further attempt, right or wrong, comes only
// after a wait: 1 s, doubling up to 30 s. A right password ends the row.
// The tenth wrong password in a row is told to the operator, once.
//
// Input from a pipe or a file is not slowed: whoever can pipe into the
// program can read the data folder anyway.
#ifndef ZELB_SCREENS_GUESS_DELAY_H_
#define ZELB_SCREENS_GUESS_DELAY_H_

#include <string>

class GuessDelay {
 public:
  // |at_keyboard|: whether the attempts are typed at a terminal (on
  // Windows a console); without one nothing ever waits.
  explicit GuessDelay(bool at_keyboard) : at_keyboard_(at_keyboard) {}

  // Called once an attempt is typed, before it is answered: waits the
  // attempt's delay on the clock of platform/clock.h.
  void BeforeAnswer() const;
  // The attempt's password was wrong for |acc|, an account that exists.
  void WrongPassword(const std::string& acc);
  // The attempt's password was right: the row of wrong ones ends.
  void RightPassword() { wrong_in_a_row_ = 0; }

 private:
  bool at_keyboard_;
  int wrong_in_a_row_ = 0;
};

// The run's one, watching standard input: made at the first sign-in.
GuessDelay& SignInGuesses();

#endif  // ZELB_SCREENS_GUESS_DELAY_H_
