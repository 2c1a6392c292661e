// The signature check against keys and signatures made by the openssl
// command at test time, and our signatures checked by it.
#include "update/rsa_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "update/tests/update_test_support.h"

namespace {

using update_test::ReadFile;
using update_test::ScratchDir;
using update_test::WriteFile;

int Shell(const std::string& command) { return system((command + " 2>/dev/null").c_str()); }

class RsaUtilsTest : public ::testing::Test {
 protected:
  // Makes two key pairs, each as a private key and as both public forms: .pub in the RSA form that
  // the verifier takes and .spki in the generic form that it refuses. Only "key" signs the
  // package.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    package_ = dir_.File("pkg.dmg");
    WriteFile(package_, std::string(5000, 'p') + "end of package");
    for (const char* name : {"key", "other"}) {
      const std::string base = dir_.File(name);
      ASSERT_EQ(Shell("openssl genrsa -out " + base + ".pem 2048"), 0);
      ASSERT_EQ(Shell("openssl rsa -in " + base + ".pem -RSAPublicKey_out -out " + base + ".pub"),
                0);
      ASSERT_EQ(Shell("openssl rsa -in " + base + ".pem -pubout -out " + base + ".spki"), 0);
    }
    ASSERT_EQ(Shell("openssl dgst -md5 -sign " + dir_.File("key.pem") + " -out " +
                    dir_.File("sig.bin") + " " + package_),
              0);
    ASSERT_EQ(Shell("openssl base64 -in " + dir_.File("sig.bin") + " -out " + dir_.File("sig.b64")),
              0);
    public_key_ = ReadFile(dir_.File("key.pub"));
    signature_ = ReadFile(dir_.File("sig.b64"));
    ASSERT_EQ(public_key_.rfind("-----BEGIN RSA PUBLIC KEY-----", 0), 0u);
    // A 2048-bit signature is 256 bytes, or 344 base64 characters, and openssl breaks lines at 64.
    // Anything longer than 64 thus spans several lines, which the one-line refusal below relies
    // on.
    ASSERT_GT(signature_.size(), 64u);
  }

  ScratchDir dir_;
  std::string package_;
  std::string public_key_;
  std::string signature_;
};

TEST_F(RsaUtilsTest, OpensslsSignatureVerifies) {
  EXPECT_TRUE(RsaUtils::VerifySignatureForFile(package_, public_key_, signature_));
  // Through the one-line packing the update server uses.
  const std::string packed = RsaUtils::CompressToOneLine(signature_);
  // The packed form must hold neither line breaks nor the two characters it replaces.
  EXPECT_EQ(packed.find_first_of("\n=/"), std::string::npos);
  EXPECT_TRUE(
      RsaUtils::VerifySignatureForFile(package_, public_key_, RsaUtils::ExpandToManyLines(packed)));
  const int fd = open(package_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Moves the descriptor off the start: the check must cover the whole file wherever the offset
  // stands, or the first 100 bytes would be left out.
  ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
  EXPECT_TRUE(RsaUtils::VerifySignatureForDescriptor(fd, public_key_, signature_));
  close(fd);
}

TEST_F(RsaUtilsTest, EverythingElseIsRefused) {
  // The same base64 without its line breaks. It is refused as it stands, so a packed signature has
  // to go through ExpandToManyLines first.
  std::string one_line = signature_;
  one_line.erase(std::remove(one_line.begin(), one_line.end(), '\n'), one_line.end());
  std::string changed = ReadFile(package_);
  // Flips one bit, turning a 'p' into a 'q' and leaving the size as it was.
  changed[10] ^= 1;
  WriteFile(dir_.File("changed.dmg"), changed);
  struct Case {
    const char* name;
    std::string path, key, signature;
  };
  // Each case spoils a single input and keeps the others valid, so a refusal can be put down to
  // that input.
  const Case cases[] = {
      {"changed byte", dir_.File("changed.dmg"), public_key_, signature_},
      {"another key", package_, ReadFile(dir_.File("other.pub")), signature_},
      {"generic public key form", package_, ReadFile(dir_.File("key.spki")), signature_},
      {"no key", package_, "", signature_},
      {"garbage key", package_,
       "-----BEGIN RSA PUBLIC KEY-----\nAAAA\n-----END RSA PUBLIC KEY-----\n", signature_},
      {"empty signature", package_, public_key_, ""},
      {"signature on one line", package_, public_key_, one_line},
      {"missing file", dir_.File("missing.dmg"), public_key_, signature_},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(RsaUtils::VerifySignatureForFile(c.path, c.key, c.signature)) << c.name;
  }
}

TEST_F(RsaUtilsTest, OurSignaturePassesOpenssl) {
  std::string signature;
  ASSERT_TRUE(RsaUtils::GetSignatureForFile(package_, ReadFile(dir_.File("key.pem")), &signature));
  // RSA signing with PKCS #1 v1.5 padding has no random part, so the same key and file give
  // openssl's exact text, line breaks included.
  EXPECT_EQ(signature, signature_);
  WriteFile(dir_.File("ours.b64"), signature);
  ASSERT_EQ(
      Shell("openssl base64 -d -in " + dir_.File("ours.b64") + " -out " + dir_.File("ours.bin")),
      0);
  // The openssl command reads the generic public key form here, unlike our own verifier.
  EXPECT_EQ(Shell("openssl dgst -md5 -verify " + dir_.File("key.spki") + " -signature " +
                  dir_.File("ours.bin") + " " + package_ + " >/dev/null"),
            0);
}

// Checks a generated pair from three sides: the public half can be derived again from the private
// one, openssl reads the exponent, and a signature verifies with this pair's key but not with the
// fixture's.
TEST_F(RsaUtilsTest, GeneratedKeysAreRsaWithExponentThree) {
  std::string private_key, public_key;
  ASSERT_TRUE(RsaUtils::GenerateKeyPair(1024, &private_key, &public_key));
  EXPECT_EQ(public_key.rfind("-----BEGIN RSA PUBLIC KEY-----", 0), 0u);
  std::string derived;
  ASSERT_TRUE(RsaUtils::GetPublicFromPrivate(private_key, &derived));
  EXPECT_EQ(derived, public_key);
  WriteFile(dir_.File("gen.pub"), public_key);
  // The status is grep's. The space after the 3 keeps exponents that merely begin with that digit
  // from matching.
  EXPECT_EQ(Shell("openssl rsa -RSAPublicKey_in -in " + dir_.File("gen.pub") +
                  " -noout -text | grep -q 'Exponent: 3 '"),
            0);
  std::string signature;
  ASSERT_TRUE(RsaUtils::GetSignatureForFile(package_, private_key, &signature));
  EXPECT_TRUE(RsaUtils::VerifySignatureForFile(package_, public_key, signature));
  EXPECT_FALSE(RsaUtils::VerifySignatureForFile(package_, public_key_, signature));
}

// Packing maps '=' to '^', a line break to '*' and '/' to '?', one character for one, so the
// length stays the same and expanding restores the text.
TEST(RsaPackingTest, OneLineFormRoundTrips) {
  const std::string lines = "ab==\ncd/e\n";
  EXPECT_EQ(RsaUtils::CompressToOneLine(lines), "ab^^*cd?e*");
  EXPECT_EQ(RsaUtils::ExpandToManyLines("ab^^*cd?e*"), lines);
  std::string bytes;
  ASSERT_TRUE(RsaUtils::Base64Decode("aGVsbG8=\n", &bytes));
  EXPECT_EQ(bytes, "hello");
  // Five bytes give eight characters with one '=' of padding, and the encoder ends the line with a
  // break.
  EXPECT_EQ(RsaUtils::Base64Encode("hello"), "aGVsbG8=\n");
}

}  // namespace
