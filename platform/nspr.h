// NSPR, the portable runtime the core calls directly. Include it through this
// header: PRUnichar must be our char16_t before <prio.h> names it.
#ifndef PLATFORM_NSPR_H_
#define PLATFORM_NSPR_H_

#include "platform/nscore.h"

#include <plhash.h>
#include <prcvar.h>
#include <prdtoa.h>
#include <prinrval.h>
#include <prio.h>
#include <prlock.h>
#include <prmon.h>
#include <prsystem.h>
#include <prthread.h>
#include <prtime.h>

#endif  // PLATFORM_NSPR_H_
