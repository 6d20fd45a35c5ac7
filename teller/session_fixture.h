// Scripted sessions of teller for the tests: run in the current folder, and
// their transcripts with every banner replaced by "[banner]".
#ifndef ZELB_TELLER_SESSION_FIXTURE_H_
#define ZELB_TELLER_SESSION_FIXTURE_H_

#include <string>

#include "testing/session.h"
#include "testing/temp_dir.h"

// Runs build/bin/teller in the current folder with |input| on standard input.
testing_support::SessionResult RunTeller(const std::string& input);

// |out| with screen clears as "[clear]" and every banner that teller can
// show here (the sixteen slots, slot 14 as the current "zAd.ad" gives it) as
// "[banner]".
std::string Normalized(const std::string& out);

#endif  // ZELB_TELLER_SESSION_FIXTURE_H_
