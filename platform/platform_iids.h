// The interface IDs of the runtime stand-in's own scriptable seams: the
// login handler and the regular expression with its holder. They belong to
// the program's one id table (interfaces/ryx_iids.h includes this file);
// they live here so that platform/ includes nothing above itself.
#ifndef PLATFORM_PLATFORM_IIDS_H_
#define PLATFORM_PLATFORM_IIDS_H_

#define WIRYXLOGINHANDLER_IID \
  { 0x9e76ef27, 0xff62, 0x4479, { 0xbf, 0xb4, 0xe4, 0xfd, 0xa7, 0x55, 0x48, 0x70 } }
#define WIRYXREGEXP_IID \
  { 0xfb4d6da3, 0x0e50, 0x412a, { 0xbc, 0x7f, 0x18, 0xce, 0xa4, 0x5d, 0xa2, 0x49 } }
// Local validation's seam to the application service's regular expression.
#define WIRYXREGEXPHOLDER_IID \
  { 0x65d9a0af, 0x5c18, 0x41a0, { 0x97, 0x58, 0xa7, 0x42, 0xd0, 0xef, 0x23, 0x47 } }

#endif  // PLATFORM_PLATFORM_IIDS_H_
