#include "bindings/fault_detail.h"

#include <string>
#include <vector>

// The generated fault reader, renamed at compile time (bindings/CMakeLists.txt)
// so that the hook below can finish its work.
int ryx_generated_soap_getfault(struct soap *soap);

namespace {

std::string *CopyText(struct soap *soap, const std::string *text) {
  if (!text) return nullptr;
  std::string *copy = ::soap_new_std__string(soap);
  if (copy) *copy = *text;
  return copy;
}

int *CopyInt(struct soap *soap, const int *value) {
  if (!value) return nullptr;
  int *copy = static_cast<int *>(soap_malloc(soap, sizeof(int)));
  if (copy) *copy = *value;
  return copy;
}

ns1__ApiError *CopyError(struct soap *soap, const ns1__QualifiedApiError &from) {
  ns1__ApiError *to = ::soap_new_ns1__ApiError(soap);
  if (!to) return nullptr;
  to->index = from.index;
  to->field = CopyText(soap, from.field);
  to->textIndex = CopyInt(soap, from.textIndex);
  to->textLength = CopyInt(soap, from.textLength);
  to->trigger = CopyText(soap, from.trigger);
  to->code = from.code;
  to->isExemptable = from.isExemptable;
  to->detail = from.detail;
  return to;
}

}  // namespace

bool FoldQualifiedFaultDetail(struct soap *soap, SOAP_ENV__Detail *detail) {
  if (!detail || detail->fault || !detail->qualified_fault) return true;
  const ns1__QualifiedApiException &from = *detail->qualified_fault;
  ns1__ApiException *to = ::soap_new_ns1__ApiException(soap);
  if (!to) return false;
  to->code = from.code;
  to->internal = from.internal;
  to->message = CopyText(soap, from.message);
  to->trigger = CopyText(soap, from.trigger);
  if (from.errors) {
    to->errors = ::soap_new_std__vectorTemplateOfPointerTons1__ApiError(soap);
    if (!to->errors) return false;
    for (const ns1__QualifiedApiError *error : *from.errors) {
      if (!error) continue;
      ns1__ApiError *copy = CopyError(soap, *error);
      if (!copy) return false;
      to->errors->push_back(copy);
    }
  }
  detail->fault = to;
  return true;
}

const ns1__ApiException *FaultApiException(const struct soap *soap) {
  if (!soap || !soap->fault) return nullptr;
  const SOAP_ENV__Fault *fault = soap->fault;
  if (fault->detail && fault->detail->fault) return fault->detail->fault;
  if (fault->SOAP_ENV__Detail && fault->SOAP_ENV__Detail->fault)
    return fault->SOAP_ENV__Detail->fault;
  return nullptr;
}

// The runtime's hook for reading a SOAP fault (see stdsoap2.h).
SOAP_FMAC3 int SOAP_FMAC4 soap_getfault(struct soap *soap) {
  int status = ryx_generated_soap_getfault(soap);
  if (soap->fault) {
    FoldQualifiedFaultDetail(soap, soap->fault->detail);
    FoldQualifiedFaultDetail(soap, soap->fault->SOAP_ENV__Detail);
  }
  return status;
}
