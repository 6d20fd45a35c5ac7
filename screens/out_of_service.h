// What a front end says, and then ends, when its data folder is not to be
// trusted with the bank's files (platform::TrustWorkingFolder): the
// operator's line says why.
#ifndef ZELB_SCREENS_OUT_OF_SERVICE_H_
#define ZELB_SCREENS_OUT_OF_SERVICE_H_

inline constexpr char kOutOfService[] =
    "This teller is out of service: its data folder is not safe.\n";

#endif  // ZELB_SCREENS_OUT_OF_SERVICE_H_
