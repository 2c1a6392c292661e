/*
 * Checks that atoms are unique per name and that a supports array keeps its elements in order.
 * Both tests install the atom service and fetch it through the service manager; the array test
 * uses atoms as elements because equal names give equal pointers, which makes identity easy to
 * compare.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/atom_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/supports_array.h"

namespace {

TEST(AtomServiceTest, EqualNamesGiveOneAtomOnEveryThread) {
  ASSERT_EQ(AtomService::Install(), NS_OK);
  nsCOMPtr<nsIAtomService> service = do_GetService<nsIAtomService>(NS_ATOMSERVICE_CONTRACTID);
  ASSERT_TRUE(service);
  // Sized before the threads start, so each thread writes a slot of its own and the vector never
  // reallocates under them. The slots hold plain pointers without a reference, and the checks
  // below rely on the atoms staying alive after each thread's |atom| is gone.
  std::vector<nsIAtom*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&service, &seen, i] {
      nsCOMPtr<nsIAtom> atom;
      service->GetAtom(u"proposed", getter_AddRefs(atom));
      seen[i] = atom.get();
    });
  }
  // The slots may be read only after the joins.
  for (std::thread& t : threads) t.join();
  nsCOMPtr<nsIAtom> other;
  // Differs only in the case of its first letter, which must be enough for another atom.
  ASSERT_EQ(service->GetAtom(u"Proposed", getter_AddRefs(other)), NS_OK);
  for (nsIAtom* atom : seen) EXPECT_EQ(atom, seen[0]);
  EXPECT_NE(other.get(), seen[0]);
  nsString text;
  seen[0]->ToString(text);
  EXPECT_EQ(text, u"proposed");
  EXPECT_EQ(service->GetAtom(nullptr, getter_AddRefs(other)), NS_ERROR_NULL_POINTER);

  ASSERT_EQ(AtomService::Uninstall(), NS_OK);
  EXPECT_FALSE(do_GetService<nsIAtomService>(NS_ATOMSERVICE_CONTRACTID));
  seen[0]->ToString(text);  // atoms outlive the service
  EXPECT_EQ(text, u"proposed");
}

TEST(SupportsArrayTest, KeepsOrderAndReferences) {
  ASSERT_EQ(AtomService::Install(), NS_OK);
  nsCOMPtr<nsIAtomService> service = do_GetService<nsIAtomService>(NS_ATOMSERVICE_CONTRACTID);
  nsCOMPtr<nsISupportsArray> array;
  ASSERT_EQ(NS_NewISupportsArray(getter_AddRefs(array)), NS_OK);
  // The repeated "a" shows that duplicates are kept: three elements, with the same object at
  // indexes 0 and 2.
  for (const char16_t* name : {u"a", u"b", u"a"}) {
    nsCOMPtr<nsIAtom> atom;
    service->GetAtom(name, getter_AddRefs(atom));
    EXPECT_EQ(array->AppendElement(atom), NS_OK);
  }
  EXPECT_EQ(array->AppendElement(nullptr), NS_ERROR_NULL_POINTER);
  uint32_t count = 0;
  array->Count(&count);
  EXPECT_EQ(count, 3u);
  nsCOMPtr<nsISupports> first, third, past;
  array->GetElementAt(0, getter_AddRefs(first));
  array->GetElementAt(2, getter_AddRefs(third));
  EXPECT_EQ(first.get(), third.get());
  // Index 3 is the first one past the end.
  EXPECT_EQ(array->GetElementAt(3, getter_AddRefs(past)), NS_ERROR_INVALID_ARG);
  EXPECT_FALSE(past);
  array->Clear();
  array->Count(&count);
  EXPECT_EQ(count, 0u);
  AtomService::Uninstall();
}

}  // namespace
