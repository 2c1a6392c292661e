// The interface IDs of every scriptable interface of the program, in one
// table so that no two interfaces can take the same ID by accident. An
// interface header names its IID from here; a new interface appends its row.
//
// Also the class IDs and contract IDs of the module's three components.
#ifndef INTERFACES_RYX_IIDS_H_
#define INTERFACES_RYX_IIDS_H_

// Interfaces.
// Implemented outside the library: the login handler and the user
// interface's regular expression.
#define WIRYXLOGINHANDLER_IID                                                      \
  {                                                                                \
    0x9e76ef27, 0xff62, 0x4479, { 0xbf, 0xb4, 0xe4, 0xfd, 0xa7, 0x55, 0x48, 0x70 } \
  }
// The braces fill the fields of an nsID in order: one 32-bit value, two 16-bit ones and eight
// bytes. DefaultRegExp answers QueryInterface for this ID, so a host can hand it in wherever this
// interface is wanted.
#define WIRYXREGEXP_IID                                                            \
  {                                                                                \
    0xfb4d6da3, 0x0e50, 0x412a, { 0xbc, 0x7f, 0x18, 0xce, 0xa4, 0x5d, 0xa2, 0x49 } \
  }
// Local validation's seam to the application service's regular expression.
#define WIRYXREGEXPHOLDER_IID                                                      \
  {                                                                                \
    0x65d9a0af, 0x5c18, 0x41a0, { 0x97, 0x58, 0xa7, 0x42, 0xd0, 0xef, 0x23, 0x47 } \
  }
// The application object answers for this ID and for the holder's above. Its one GetRegExp serves
// both interfaces, so the method's signature must stay the same in both.
#define WIRYXAPPLICATION_IID                                                       \
  {                                                                                \
    0x68873aba, 0x4283, 0x4be9, { 0x8d, 0xa1, 0x0e, 0xca, 0x15, 0x17, 0x9e, 0x2a } \
  }
#define WIRYXACCOUNTINFO_IID                                                       \
  {                                                                                \
    0x60897360, 0x4d18, 0x40af, { 0x85, 0x7b, 0xaf, 0x72, 0xc5, 0xf5, 0x49, 0xce } \
  }
// The ad group tests take a scriptable ad group as a WIRyxDbItem to reach the raw item behind it
// with GetRawItem.
#define WIRYXDBITEM_IID                                                            \
  {                                                                                \
    0x2198ec9e, 0xa4f5, 0x42d1, { 0xaa, 0x52, 0xaf, 0x13, 0xda, 0xcc, 0x1a, 0x13 } \
  }
#define WIRYXCAMPAIGNITEM_IID                                                      \
  {                                                                                \
    0xeccc790c, 0x03ad, 0x4634, { 0x96, 0xfb, 0x3c, 0x8a, 0xc3, 0x65, 0x0c, 0x6e } \
  }
#define WIRYXADGROUPITEM_IID                                                       \
  {                                                                                \
    0xa0ddbd7d, 0x5916, 0x4903, { 0xa2, 0xd8, 0xc0, 0x61, 0x43, 0x21, 0xe6, 0xb1 } \
  }
// WIRyxWebsiteItem derives from this interface, so the criterion methods come first in its method
// table too. Adding a method here shifts the website methods, and callers built against the old
// layout of either would call wrong slots unless both IDs change.
#define WIRYXCRITERIONITEM_IID                                                     \
  {                                                                                \
    0x381753bd, 0x96b0, 0x4bea, { 0x94, 0x11, 0xc1, 0x05, 0x35, 0x56, 0xe5, 0xb6 } \
  }
#define WIRYXKEYWORDITEM_IID                                                       \
  {                                                                                \
    0x785446ce, 0xce84, 0x484c, { 0xb4, 0x7b, 0x7e, 0xc5, 0xa4, 0xca, 0xaa, 0xb0 } \
  }
// An object that implements the website interface has to list this ID and the criterion one for
// QueryInterface, since deriving the class does not by itself make a query for the base ID
// succeed.
#define WIRYXWEBSITEITEM_IID                                                       \
  {                                                                                \
    0x2e457143, 0x8661, 0x45bf, { 0x9a, 0xa8, 0x30, 0xd2, 0x2f, 0x17, 0x62, 0x09 } \
  }
#define WIRYXCREATIVEITEM_IID                                                      \
  {                                                                                \
    0xf2d02de5, 0xb2da, 0x4350, { 0x9f, 0x33, 0x35, 0xfa, 0xeb, 0xba, 0x6f, 0x6d } \
  }
#define WIRYXACCOUNTVIEW_IID                                                       \
  {                                                                                \
    0xf4c4147d, 0x0b42, 0x401f, { 0xbe, 0x54, 0x61, 0xab, 0x2b, 0x56, 0x4a, 0x37 } \
  }
// GetDbItem of this interface returns an item together with an nsMemory copy of an IID, so its
// caller has both a reference to release and a block to free.
#define WIRYXMULTICOLUMNVIEW_IID                                                   \
  {                                                                                \
    0xe94685c9, 0x3414, 0x45ae, { 0xab, 0xf9, 0xef, 0x11, 0x37, 0xb1, 0xcf, 0x0c } \
  }
// Base of the upload operation. A holder of this interface sees only the kind, status, error,
// account, observers and controls; the counts and report lines need a query for the next ID.
#define WIRYXNETWORKOPERATION_IID                                                  \
  {                                                                                \
    0x92b12172, 0x3dd4, 0x45cb, { 0xa8, 0x59, 0xa9, 0x60, 0x91, 0x83, 0x28, 0xe6 } \
  }
// Derives from the network operation, so its first slots are that interface's. A new method in the
// base moves this interface's own slots and calls for a new value in both.
#define WIRYXUPLOADOPERATION_IID                                                   \
  {                                                                                \
    0xcc1e8924, 0x4c0b, 0x4044, { 0xa3, 0x79, 0x88, 0xfe, 0xaf, 0x1b, 0x6f, 0x84 } \
  }
// GetReport and GetProgress hand these lines out in an array whose block the caller frees after
// releasing the lines in it.
#define WIRYXUPLOADREPORTLINE_IID                                                  \
  {                                                                                \
    0x952b1ae9, 0x02be, 0x4714, { 0xac, 0x03, 0x42, 0x2f, 0x2f, 0x90, 0x1a, 0xda } \
  }
#define WIRYXFORMATTER_IID                                                         \
  {                                                                                \
    0x8be803da, 0xaac6, 0x4a5b, { 0xb1, 0x0c, 0xd9, 0x9e, 0x40, 0x5a, 0x8b, 0x79 } \
  }
// Names the method table, whereas RYX_ZIPWRITER_CID below names the class that is created and the
// contract ID is its text name. A change to the methods needs a new value here but not there.
#define WIZIPWRITER_IID                                                            \
  {                                                                                \
    0x0d6fd2cc, 0x90d2, 0x4e72, { 0xb0, 0x0c, 0xee, 0x7b, 0x28, 0x69, 0xc8, 0x2d } \
  }
#define WIRYXMACMENUCORRECTOR_IID                                                  \
  {                                                                                \
    0xa5850ba6, 0x42d5, 0x401e, { 0x85, 0xcd, 0x40, 0x0c, 0x38, 0x56, 0x18, 0x72 } \
  }
// The counts of the running export or import and the proposals by state.
#define WIRYXEXCHANGEPROGRESS_IID                                                  \
  {                                                                                \
    0x23903aa6, 0x25b5, 0x437b, { 0x9e, 0x87, 0x1b, 0xc1, 0x3e, 0x44, 0x0e, 0xb9 } \
  }
// A grid read as a whole listing (every cell of many rows in a row).
#define WIRYXLISTING_IID                                                           \
  {                                                                                \
    0xe38d3a50, 0x81d3, 0x4ba6, { 0x9f, 0xf2, 0xf7, 0x8d, 0xe5, 0x19, 0x7b, 0xe7 } \
  }

// Components.
#define RYX_APPLICATION_CID                                                        \
  {                                                                                \
    0x93650626, 0x8732, 0x4bcf, { 0xad, 0x8d, 0x79, 0x19, 0xef, 0x89, 0x2a, 0xb6 } \
  }
// Shaped like the interface IDs but used to create an object, not to query one, so it is no
// argument for QueryInterface.
#define RYX_ZIPWRITER_CID                                                          \
  {                                                                                \
    0x99f7edc5, 0x17be, 0x4fc0, { 0xbb, 0x45, 0x17, 0xd7, 0x29, 0xd0, 0x37, 0xd6 } \
  }
#define RYX_MACMENUCORRECTOR_CID                                                   \
  {                                                                                \
    0x72b8c791, 0xd456, 0x4c0c, { 0xb2, 0xa8, 0x74, 0x78, 0xbf, 0xd5, 0xf6, 0xb3 } \
  }

// The domain part is shared by every contract ID of the program; local
// validation finds the application service by the first.
#define RYX_APPLICATION_CONTRACTID "@ryx.example/ryx/RyxApplication;1"
// By XPCOM convention the ;1 is the contract's version. It is part of the text that is looked up,
// so a caller has to spell it exactly as here.
#define RYX_ZIPWRITER_CONTRACTID "@ryx.example/ryx/ZipWriter;1"
#define RYX_MACMENUCORRECTOR_CONTRACTID "@ryx.example/ryx/RyxMacMenuCorrector;1"

#endif  // INTERFACES_RYX_IIDS_H_
