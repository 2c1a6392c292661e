// Reading the service's error record out of a SOAP fault.
//
// The service writes its error record inside the fault detail with its
// namespace prefix ("<ns1:fault><ns1:code>"), without one ("<fault><code>"),
// or with the prefix on one level only. The runtime matches element names by
// namespace, so the envelope unit keeps the detail's elements as they came
// (SOAP_ENV__Detail::__any); the runtime's fault hook (soap_getfault, defined
// in fault_detail.cc over the generated reader) then finds the record among
// them by local names and puts it in SOAP_ENV__Detail::fault, which is what
// every caller reads.

#ifndef BINDINGS_FAULT_DETAIL_H_
#define BINDINGS_FAULT_DETAIL_H_

#include "envH.h"

// Builds detail->fault from the first element of the detail whose local name
// is "fault", whatever its namespace, taking its members ("code", "internal",
// "message", "trigger", each "errors" with "index", "field", "textIndex",
// "textLength", "trigger", "code", "isExemptable", "detail") by local name:
// the first of a name counts, "errors" in document order, other elements
// are passed over, a missing member keeps its default. Objects are allocated
// in |soap|. Leaves detail->fault null, and returns false, when the detail
// holds no such element or a number or flag in it cannot be read; also
// returns false when an allocation failed. Does nothing and returns true for
// a null detail. Called on the thread that owns |soap|.
bool ReadFaultRecord(struct soap *soap, SOAP_ENV__Detail *detail);

// The service's error record of the fault that |soap| last read (SOAP 1.1
// detail first, then the SOAP 1.2 one), or null when there is no fault, no
// detail or no error record in it. Called on the thread that owns |soap|.
const ns1__ApiException *FaultApiException(const struct soap *soap);

#endif  // BINDINGS_FAULT_DETAIL_H_
