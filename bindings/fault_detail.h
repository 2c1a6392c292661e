// Reading the service's error record out of a SOAP fault.
//
// The service writes its error record inside the fault detail either with
// its namespace prefix ("<ns1:fault><ns1:code>") or without one
// ("<fault><code>"). The runtime matches element names by namespace, so the
// envelope unit reads each form into its own member; the runtime's fault hook
// (soap_getfault, defined in fault_detail.cc over the generated reader) then
// folds the prefixed form into SOAP_ENV__Detail::fault, which is what every
// caller reads.

#ifndef BINDINGS_FAULT_DETAIL_H_
#define BINDINGS_FAULT_DETAIL_H_

#include "envH.h"

// Makes detail->fault hold the service's error record when only the prefixed
// form was read, copying it into objects allocated in |soap|. Does nothing
// for a null detail or one that already has an unprefixed record. Returns
// false only when an allocation in |soap| failed (detail->fault stays null).
// Called on the thread that owns |soap|.
bool FoldQualifiedFaultDetail(struct soap *soap, SOAP_ENV__Detail *detail);

// The service's error record of the fault that |soap| last read (SOAP 1.1
// detail first, then the SOAP 1.2 one), or null when there is no fault, no
// detail or no error record in it. Called on the thread that owns |soap|.
const ns1__ApiException *FaultApiException(const struct soap *soap);

#endif  // BINDINGS_FAULT_DETAIL_H_
