/*
 * Checks how string bundles are parsed, looked up, formatted and located. The first tests build a
 * bundle straight from properties text and compare what comes back, including on failed
 * allocation. The others go through the service: first its mapping of chrome URLs to paths alone,
 * then, with a temporary folder installed as root, real bundle files loaded by one or several
 * threads. Strings handed out belong to the caller and are released with nsMemory::Free.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/string_bundle.h"
#include "platform/string_bundle_service.h"

namespace {

// The text of |key| in |bundle|, or "<failure>" when it has none.
std::u16string Text(nsIStringBundle* bundle, const char16_t* key) {
  PRUnichar* text = nullptr;
  if (NS_FAILED(bundle->GetStringFromName(key, &text))) return u"<failure>";
  // Copied first, because the buffer is the caller's to free and is released on the next line.
  std::u16string result(text);
  nsMemory::Free(text);
  return result;
}

TEST(StringBundleTest, ReadsPropertiesSyntax) {
  // The text opens with a UTF-8 byte order mark; were it not skipped, it would become part of the
  // key "first". The last line has no line end and must still count.
  nsCOMPtr<nsIStringBundle> bundle = new StringBundle(
      "\xEF\xBB\xBF"
      "first=one\n"
      "# comment=no\n"
      "! also=no\n"
      "  spaced  =  two words  \n"
      "colon:three\n"
      "blank four\n"
      "escaped\\ key=five\n"
      "unicode=caf\\u00e9 \\u4e2d\n"
      "utf8=caf\xC3\xA9\n"
      "lines=a\\nb\\tc\\\\\n"
      "continued=par\\\n"
      "     tial\r\n"
      "empty=\n"
      "dup=old\n"
      "dup=new\n"
      "short=\\u12\n"
      "1=numbered");
  struct Case {
    const char16_t* key;
    std::u16string expected;
  } cases[] = {
      {u"first", u"one"},
      {u"spaced", u"two words  "},
      {u"colon", u"three"},
      {u"blank", u"four"},
      {u"escaped key", u"five"},
      {u"unicode", u"caf\u00e9 \u4e2d"},
      {u"utf8", u"caf\u00e9"},
      {u"lines", u"a\nb\tc\\"},
      {u"continued", u"partial"},
      {u"empty", u""},
      {u"dup", u"new"},
      {u"short", u"\\u12"},
      {u"# comment", u"<failure>"},
      {u"also", u"<failure>"},
      {u"missing", u"<failure>"},
  };
  for (const Case& c : cases) {
    // The message narrows the key unit by unit, which works because the keys are all ASCII.
    EXPECT_EQ(Text(bundle, c.key), c.expected)
        << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
  }
  PRUnichar* by_id = nullptr;
  // Numeric ids are looked up as decimal text, so 1 finds the key "1".
  ASSERT_EQ(bundle->GetStringFromID(1, &by_id), NS_OK);
  EXPECT_EQ(std::u16string(by_id), u"numbered");
  nsMemory::Free(by_id);
}

TEST(StringBundleTest, FormatsPlaceholders) {
  nsCOMPtr<nsIStringBundle> bundle = new StringBundle(
      "seq=%S then %S\n"
      "pos=%2$S before %1$S\n"
      "pct=100%% of %S\n"
      "odd=%d %x %\n");
  const PRUnichar* params[] = {u"A", u"B"};
  // Plain %S takes the next parameter, %2$S the second whatever the order, and %% gives one
  // percent sign. With a count of 1 the second %S of "seq" becomes empty, although the array holds
  // another entry. Other sequences, and a lone percent sign at the end, are copied unchanged.
  struct Case {
    const char16_t* key;
    uint32_t count;
    std::u16string expected;
  } cases[] = {
      {u"seq", 2, u"A then B"},  {u"seq", 1, u"A then "}, {u"pos", 2, u"B before A"},
      {u"pct", 1, u"100% of A"}, {u"odd", 0, u"%d %x %"},
  };
  for (const Case& c : cases) {
    PRUnichar* out = nullptr;
    ASSERT_EQ(bundle->FormatStringFromName(c.key, params, c.count, &out), NS_OK);
    EXPECT_EQ(std::u16string(out), c.expected);
    nsMemory::Free(out);
  }
  // A non-null marker that is never followed or freed; it shows that the failing call itself
  // stores null.
  PRUnichar* out = reinterpret_cast<PRUnichar*>(1);
  EXPECT_EQ(bundle->FormatStringFromName(u"none", params, 2, &out), NS_ERROR_FAILURE);
  EXPECT_EQ(out, nullptr);
  // Here the key exists, so the error comes from a count of 2 without an array.
  EXPECT_EQ(bundle->FormatStringFromName(u"seq", nullptr, 2, &out), NS_ERROR_NULL_POINTER);
}

TEST(StringBundleTest, OutOfMemoryIsReported) {
  nsCOMPtr<nsIStringBundle> bundle = new StringBundle("k=v\n");
  // Set only after the bundle is built, so that the failure falls on the copy made for the caller.
  nsMemory::FailNthAllocationForTesting(1);
  PRUnichar* out = nullptr;
  EXPECT_EQ(bundle->GetStringFromName(u"k", &out), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(out, nullptr);
  // The setting does not belong to this bundle, so it is put back before other tests allocate.
  nsMemory::FailNthAllocationForTesting(0);
}

TEST(StringBundleServiceTest, ChromeUrlsStayInsideTheRoot) {
  // The path is the root followed by package, folder and file. Dot segments are turned down rather
  // than resolved: joined to /chrome, the third URL would climb out to /etc/passwd. Empty
  // segments, backslashes, other schemes and a URL with no folder between package and file give no
  // path either.
  struct Case {
    const char* url;
    std::string expected;
  } cases[] = {
      {"chrome://ryx/locale/ryx.properties", "/chrome/ryx/locale/ryx.properties"},
      {"chrome://ryx/content/sub/global.properties", "/chrome/ryx/content/sub/global.properties"},
      {"chrome://ryx/locale/../../../etc/passwd", ""},
      {"chrome://ryx/./x.properties", ""},
      {"chrome://ryx//x.properties", ""},
      {"chrome://ryx/x.properties", ""},
      {"chrome://ryx/locale/a\\b", ""},
      {"file:///etc/passwd", ""},
      {"chrome:/ryx/locale/x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringBundleService::PathOfUrl("/chrome", c.url), c.expected) << c.url;
  }
}

class StringBundleServiceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the chosen name in place of the Xs.
    char tmpl[] = "/tmp/bundles-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_EQ(std::system(("mkdir -p " + root_ + "/ryx/locale").c_str()), 0);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // service is installed.
    std::ofstream(root_ + "/ryx/locale/ryx.properties") << "yes=Yes\n";
    ASSERT_EQ(StringBundleService::Install(root_), NS_OK);
  }
  void TearDown() override {
    // The service goes before the files it reads from.
    StringBundleService::Uninstall();
    std::system(("rm -rf " + root_).c_str());
  }
  std::string root_;
};

TEST_F(StringBundleServiceFilesTest, OneBundlePerUrlFromAnyThread) {
  // Raw pointers are enough, as they are compared and never followed; by then the threads have
  // dropped their references.
  std::vector<nsIStringBundle*> seen(6, nullptr);
  std::vector<std::u16string> texts(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread looks up the service for itself and fills only its own slots, so the vectors
    // need no lock.
    threads.emplace_back([&, i] {
      nsCOMPtr<nsIStringBundleService> service =
          do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
      nsCOMPtr<nsIStringBundle> bundle;
      if (service && NS_SUCCEEDED(service->CreateBundle("chrome://ryx/locale/ryx.properties",
                                                        getter_AddRefs(bundle)))) {
        seen[i] = bundle.get();
        texts[i] = Text(bundle, u"yes");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(texts[i], u"Yes");
  }
  // Null pointers would be equal to each other too, so one is checked by itself.
  EXPECT_NE(seen[0], nullptr);
}

TEST_F(StringBundleServiceFilesTest, MissingAndRefusedBundles) {
  nsCOMPtr<nsIStringBundleService> service =
      do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
  ASSERT_TRUE(service);
  nsCOMPtr<nsIStringBundle> bundle;
  // A well-formed URL without a file behind it gets a different error from a URL that is refused.
  EXPECT_EQ(service->CreateBundle("chrome://ryx/locale/none.properties", getter_AddRefs(bundle)),
            NS_ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(bundle);
  // Resolved, this would lead back to the file that exists. It is refused for its form, not
  // because nothing was found.
  EXPECT_EQ(
      service->CreateBundle("chrome://ryx/locale/../locale/ryx.properties", getter_AddRefs(bundle)),
      NS_ERROR_INVALID_ARG);
  EXPECT_EQ(service->CreateBundle(nullptr, getter_AddRefs(bundle)), NS_ERROR_NULL_POINTER);
}

}  // namespace
