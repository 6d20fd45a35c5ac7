// What every service of both editions says when the account file or another
// file of the transaction cannot be written: nothing was charged, credited
// or opened, and the customer is not asked again.
#ifndef ZELB_SCREENS_NOT_COMPLETED_H_
#define ZELB_SCREENS_NOT_COMPLETED_H_

inline constexpr char kNotCompleted[] =
    "\nThe transaction could not be completed. Nothing was changed.\n";

// What a service says when its change was made in part and could not be
// undone: the change stands and is finished by the next program that
// holds the account.
inline constexpr char kFinishedLater[] =
    "\nThe transaction could not be finished now. It will be completed shortly.\n";

#endif  // ZELB_SCREENS_NOT_COMPLETED_H_
