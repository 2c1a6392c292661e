#include "bindings/fault_detail.h"

#include <cstring>
#include <string>
#include <vector>

// The generated fault reader, renamed at compile time (bindings/CMakeLists.txt)
// so that the hook below can finish its work.
int ryx_generated_soap_getfault(struct soap *soap);

namespace {

// The part of an element's or attribute's name after its prefix.
const char *LocalName(const char *name) {
  if (!name) return "";
  const char *colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool IsNamed(const soap_dom_element &element, const char *local) {
  return std::strcmp(LocalName(element.name), local) == 0;
}

// The first child element of |parent| with the local name |local|.
const soap_dom_element *Child(const soap_dom_element &parent, const char *local) {
  for (const soap_dom_element *child = parent.elts; child; child = child->next) {
    if (IsNamed(*child, local)) return child;
  }
  return nullptr;
}

bool IsNil(const soap_dom_element &element) {
  for (const soap_dom_attribute *att = element.atts; att; att = att->next) {
    if (std::strcmp(LocalName(att->name), "nil") == 0 && att->text &&
        (std::strcmp(att->text, "true") == 0 || std::strcmp(att->text, "1") == 0))
      return true;
  }
  return false;
}

const char *Text(const soap_dom_element &element) { return element.text ? element.text : ""; }

// Each reader leaves |out| alone when the member is absent and returns false
// only for a member whose text is no value of its type.
bool ReadInt(struct soap *soap, const soap_dom_element &parent, const char *local, int *out) {
  const soap_dom_element *member = Child(parent, local);
  if (!member) return true;
  int value = 0;
  if (soap_s2int(soap, Text(*member), &value) != SOAP_OK) return false;
  *out = value;
  return true;
}

bool ReadOptionalInt(struct soap *soap, const soap_dom_element &parent, const char *local,
                     int **out) {
  const soap_dom_element *member = Child(parent, local);
  if (!member || IsNil(*member)) return true;
  int value = 0;
  if (soap_s2int(soap, Text(*member), &value) != SOAP_OK) return false;
  *out = static_cast<int *>(soap_malloc(soap, sizeof(int)));
  if (!*out) return false;
  **out = value;
  return true;
}

bool ReadBool(struct soap *soap, const soap_dom_element &parent, const char *local, bool *out) {
  const soap_dom_element *member = Child(parent, local);
  if (!member) return true;
  bool value = false;
  if (::soap_s2bool(soap, Text(*member), &value) != SOAP_OK) return false;
  *out = value;
  return true;
}

void ReadText(const soap_dom_element &parent, const char *local, std::string *out) {
  const soap_dom_element *member = Child(parent, local);
  if (member) *out = Text(*member);
}

bool ReadOptionalText(struct soap *soap, const soap_dom_element &parent, const char *local,
                      std::string **out) {
  const soap_dom_element *member = Child(parent, local);
  if (!member || IsNil(*member)) return true;
  *out = ::soap_new_std__string(soap);
  if (!*out) return false;
  **out = Text(*member);
  return true;
}

ns1__ApiError *ReadError(struct soap *soap, const soap_dom_element &from) {
  ns1__ApiError *to = ::soap_new_ns1__ApiError(soap);
  if (!to) return nullptr;
  to->soap_default(soap);
  if (!ReadInt(soap, from, "index", &to->index) ||
      !ReadOptionalText(soap, from, "field", &to->field) ||
      !ReadOptionalInt(soap, from, "textIndex", &to->textIndex) ||
      !ReadOptionalInt(soap, from, "textLength", &to->textLength) ||
      !ReadOptionalText(soap, from, "trigger", &to->trigger) ||
      !ReadInt(soap, from, "code", &to->code) ||
      !ReadBool(soap, from, "isExemptable", &to->isExemptable))
    return nullptr;
  ReadText(from, "detail", &to->detail);
  return to;
}

ns1__ApiException *ReadException(struct soap *soap, const soap_dom_element &from) {
  ns1__ApiException *to = ::soap_new_ns1__ApiException(soap);
  if (!to) return nullptr;
  to->soap_default(soap);
  if (!ReadInt(soap, from, "code", &to->code) || !ReadBool(soap, from, "internal", &to->internal) ||
      !ReadOptionalText(soap, from, "message", &to->message) ||
      !ReadOptionalText(soap, from, "trigger", &to->trigger))
    return nullptr;
  for (const soap_dom_element *child = from.elts; child; child = child->next) {
    if (!IsNamed(*child, "errors") || IsNil(*child)) continue;
    if (!to->errors) {
      to->errors = ::soap_new_std__vectorTemplateOfPointerTons1__ApiError(soap);
      if (!to->errors) return nullptr;
    }
    ns1__ApiError *error = ReadError(soap, *child);
    if (!error) return nullptr;
    to->errors->push_back(error);
  }
  return to;
}

// The runtime keeps a SOAP-defined faultcode under the table's prefix
// ("SOAP-ENV:Server") whatever prefix the reply bound to the envelope
// namespace, and then looks that prefix up among the reply's own
// declarations to choose the call's status; a reply that wrote
// "soapenv:Server" would come out as the service's own fault. Declaring the
// table's prefix for the rest of the reply makes the status follow the code.
void DeclareEnvelopePrefix(struct soap *soap) {
  const struct Namespace *table = soap->local_namespaces;
  if (!table || !table[0].id || std::strcmp(table[0].id, "SOAP-ENV") != 0 || !table[0].ns) return;
  for (const soap_nlist *np = soap->nlist; np; np = np->next) {
    if (std::strcmp(np->id, "SOAP-ENV") == 0) return;
  }
  soap_push_namespace(soap, "SOAP-ENV", table[0].ns);
}

}  // namespace

bool ReadFaultRecord(struct soap *soap, SOAP_ENV__Detail *detail) {
  if (!detail) return true;
  detail->fault = nullptr;
  for (const soap_dom_element &element : detail->__any) {
    if (!IsNamed(element, "fault")) continue;
    detail->fault = ReadException(soap, element);
    return detail->fault != nullptr;
  }
  return false;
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
  if (status != SOAP_OK && !soap->fault && soap->level == 2 && soap->error == SOAP_NO_TAG) {
    // The Body held nothing: the runtime would take that for an answer
    // without content, and a list operation would come back empty as if it
    // had succeeded. Treat it as the unexpected content it is.
    soap->error = SOAP_TAG_MISMATCH;
  }
  if (soap->fault) {
    // The fault itself was read; a detail without a usable record leaves
    // the record null, which callers take as a fault without detail.
    int error = soap->error;
    ReadFaultRecord(soap, soap->fault->detail);
    ReadFaultRecord(soap, soap->fault->SOAP_ENV__Detail);
    soap->error = error;
    if (status == SOAP_OK) DeclareEnvelopePrefix(soap);
  }
  return status;
}
