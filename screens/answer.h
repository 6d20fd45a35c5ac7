// The customer's yes/no answers.
#ifndef ZELB_SCREENS_ANSWER_H_
#define ZELB_SCREENS_ANSWER_H_

// Reads one answer character after white space; the rest of its line stays
// for the next line read. True only for "Y" or "y". Ends the program at the
// end of input, as every console read does.
bool ReadYes();

// Asks "Print Recipt? (Y/N)" and reads the answer: true for yes.
bool WantsReceipt();

#endif  // ZELB_SCREENS_ANSWER_H_
