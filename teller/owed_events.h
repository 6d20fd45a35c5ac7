// The events that the front end's changes owe the activity log: what every
// hold of an account by the front end gives the account store, so that an
// event whose program died between the change and the event is written by
// the next program that holds the account, once.
#ifndef ZELB_TELLER_OWED_EVENTS_H_
#define ZELB_TELLER_OWED_EVENTS_H_

#include "account/owed_event.h"

// The activity log's background image, which a new page names.
inline constexpr char kBackground[] = "background.jpg";

// Writes owed events to the activity log, and puts the ad of a purchase cut
// short in place, each under the folder lock.
const account::OwedEventWriter& OwedEvents();

#endif  // ZELB_TELLER_OWED_EVENTS_H_
