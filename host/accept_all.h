// accept --all: every pending proposal of the current account accepted in
// one batch of the application, the one call the user interface makes.
// The store does it in a single pass that cannot be stopped half-way, so
// while it works the progress line shows how long it has been at it, and a
// Ctrl-C meanwhile rolls the whole batch back once the pass returns:
// either every proposal is accepted or none is.
// RYX_INTERRUPT_POINT=accept-proposal:K in the environment raises that
// Ctrl-C after the K-th proposal the store accepted; for tests.
//
// Main thread only (it plays the user-interface thread; a thread of its own
// redraws the line).
#ifndef HOST_ACCEPT_ALL_H_
#define HOST_ACCEPT_ALL_H_

#include <cstdio>
#include <string>

#include "interfaces/WIRyxAccountInfo.h"
#include "interfaces/WIRyxApplication.h"

// Accepts every proposal of |account| (the application's current
// account), drawing the progress line on |out| when it is a terminal.
// Returns the failure of the batch's begin, the accept or the commit (a
// failed commit was rolled back); NS_OK otherwise, with |*cancelled| true
// when Ctrl-C rolled the batch back.
nsresult AcceptEveryProposal(WIRyxApplication* application, WIRyxAccountInfo* account, FILE* out,
                             bool* cancelled);

// The current account's proposals that would bring back an item this copy
// deleted, as "campaigns 1, keywords 2" (only the kinds that have some);
// empty when there are none or they cannot be counted. What an import's
// summary and accept --all name.
std::string RestoringProposals(WIRyxApplication* application);

// The current account's waiting proposals by state, as "edited 1, new 2"
// (only the states that have some); empty when there are none or they
// cannot be counted.
std::string WaitingByState(WIRyxApplication* application);

// How many proposals of the current account wait, -1 when they cannot be
// counted.
int32_t WaitingProposals(WIRyxApplication* application);

#endif  // HOST_ACCEPT_ALL_H_
