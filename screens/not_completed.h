// What every service of both editions says when the account file or another
// file of the transaction cannot be written: nothing was charged, credited
// or opened, and the customer is not asked again.
#ifndef ZELB_SCREENS_NOT_COMPLETED_H_
#define ZELB_SCREENS_NOT_COMPLETED_H_

inline constexpr char kNotCompleted[] =
    "\nThe transaction could not be completed. Nothing was changed.\n";

#endif  // ZELB_SCREENS_NOT_COMPLETED_H_
