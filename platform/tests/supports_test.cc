/*
 * Checks the base of the object model: interface look-up, reference counting, error codes and the
 * text form of identifiers. A small object with one interface is held by several smart pointers
 * within an inner scope, and a counter in its destructor shows afterwards whether the references
 * balanced.
 */
#include <gtest/gtest.h>

#include "platform/nsCOMPtr.h"
#include "platform/nscore.h"

namespace {

#define TEST_IFACE_IID                                        \
  {                                                           \
    0x1b2c3d4e, 0x0001, 0x4000, { 0x80, 0, 0, 0, 0, 0, 0, 1 } \
  }

class ITestIface : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(TEST_IFACE_IID)
  NS_IMETHOD Ping(int* out) = 0;
};

// A plain int will do, as the object is used from one thread; the test sets it to 0 before
// counting.
int g_destroyed = 0;

class TestObject : public ITestIface {
  NS_DECL_ISUPPORTS
  NS_IMETHOD Ping(int* out) override {
    *out = 7;
    return NS_OK;
  }
  ~TestObject() override { ++g_destroyed; }
};

NS_IMPL_QUERY_INTERFACE(TestObject, ITestIface)

TEST(SupportsTest, QueryInterfaceAndReferenceCounting) {
  g_destroyed = 0;
  {
    nsCOMPtr<ITestIface> obj = new TestObject();
    nsCOMPtr<nsISupports> base = do_QueryInterface<nsISupports>(obj);
    ASSERT_TRUE(base);
    // Asking for nsISupports must give the same address as the plain cast, since that pointer
    // serves as the object's identity.
    EXPECT_EQ(static_cast<nsISupports*>(obj.get()), base.get());
    nsCOMPtr<ITestIface> again = do_QueryInterface<ITestIface>(base);
    int value = 0;
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Ping(&value), NS_OK);
    EXPECT_EQ(value, 7);

    // Starts non-null to show that a failed look-up clears the result.
    void* none = reinterpret_cast<void*>(1);
    nsIID other = {0x99, 0, 0, {0}};
    EXPECT_EQ(obj->QueryInterface(other, &none), NS_ERROR_NO_INTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(obj->QueryInterface(NS_GET_IID(nsISupports), nullptr), NS_ERROR_NULL_POINTER);
  }
  // The pointers went with the scope above. 0 would mean a reference was leaked, 2 that the object
  // was destroyed twice.
  EXPECT_EQ(g_destroyed, 1);
}

TEST(SupportsTest, ModuleErrorCodes) {
  EXPECT_EQ(NS_ERROR_GENERATE_RYX(0), 0x810D0000u);
  // The code is added to the module's base 0x810D0000: 400 is 0x190, which gives 0x810D0190.
  EXPECT_EQ(NS_ERROR_GENERATE_RYX(400), 0x810D0190u);
  EXPECT_EQ(NS_ERROR_GENERATE_RYX(500), 0x810D01F4u);
  EXPECT_TRUE(NS_IS_RYX_ERROR(NS_ERROR_GENERATE_RYX(202)));
  // A failure code from outside the module must not be taken for one of its own.
  EXPECT_FALSE(NS_IS_RYX_ERROR(NS_ERROR_FAILURE));
  EXPECT_TRUE(NS_FAILED(NS_ERROR_INVALID_ARG));
  EXPECT_TRUE(NS_SUCCEEDED(NS_OK));
}

TEST(SupportsTest, IdentifierTextRoundTrip) {
  nsID id;
  ASSERT_TRUE(id.Parse("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
  EXPECT_EQ(id.ToString(), "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
  // The last group has ten digits instead of twelve, so a partly matching text is refused as a
  // whole.
  EXPECT_FALSE(id.Parse("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8}"));
  EXPECT_FALSE(id.Parse("not an id"));
}

}  // namespace
