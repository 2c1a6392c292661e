/*
 * Makes and checks RSA signatures over file contents, and converts keys and signatures between
 * text and OpenSSL objects. Signing and verifying both stream the file through ReadFromStart into
 * an MD5 digest context. PublicStringToRsa and PrivateStringToRsa hand their caller a key it must
 * free, which the callers here wrap in a Pkey at once. Signatures travel as base64 text, written
 * by Base64Encode and read by Base64Decode.
 */
#include "update/rsa_utils.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

constexpr size_t kBlockBytes = 2048;
const char kRsaPublicKeyPemName[] = "RSA PUBLIC KEY";

struct BioFree {
  // Frees the whole chain, so a base64 filter and the memory BIO pushed under it go together.
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct DecoderFree {
  void operator()(OSSL_DECODER_CTX* ctx) const { OSSL_DECODER_CTX_free(ctx); }
};
struct EncoderFree {
  void operator()(OSSL_ENCODER_CTX* ctx) const { OSSL_ENCODER_CTX_free(ctx); }
};
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The BIO reads |text| in place without copying it, so |text| must outlive the BIO.
Bio MemoryBioOf(const std::string& text) {
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string DrainMemoryBio(BIO* bio) {
  char* data = nullptr;
  // |data| points into the BIO's own buffer; the returned string is a copy and stays valid after
  // the BIO is freed.
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

// Reads |fd| from its start in blocks, handing each to |feed|. False on a
// read error.
template <class Feed>
bool ReadFromStart(int fd, Feed feed) {
  unsigned char block[kBlockBytes];
  off_t offset = 0;
  for (;;) {
    // pread neither uses nor moves the descriptor's own position, so it does not matter where the
    // caller left it. Short reads are fine, as the offset grows by what arrived: 5000 bytes may
    // come as 2048, 2048 and 904, then 0 ends the loop.
    const ssize_t n = pread(fd, block, sizeof block, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!feed(block, static_cast<size_t>(n))) return false;
    offset += n;
  }
}

// For RSA, "type-specific" means the PKCS #1 form, so a public key comes out in the "RSA PUBLIC
// KEY" block that PublicStringToRsa looks for.
bool EncodeKey(EVP_PKEY* key, int selection, std::string* out) {
  std::unique_ptr<OSSL_ENCODER_CTX, EncoderFree> encoder(
      OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", "type-specific", nullptr));
  Bio bio(BIO_new(BIO_s_mem()));
  if (!encoder || !bio || OSSL_ENCODER_to_bio(encoder.get(), bio.get()) != 1) return false;
  *out = DrainMemoryBio(bio.get());
  return !out->empty();
}

}  // namespace

bool RsaUtils::VerifySignatureForFile(const std::string& path, const std::string& public_key,
                                      const std::string& signature) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool valid = VerifySignatureForDescriptor(fd, public_key, signature);
  close(fd);
  return valid;
}

bool RsaUtils::VerifySignatureForDescriptor(int fd, const std::string& public_key,
                                            const std::string& signature) {
  EVP_PKEY* raw_key = nullptr;
  if (fd < 0 || !PublicStringToRsa(public_key, &raw_key)) return false;
  Pkey key(raw_key);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> digest(EVP_MD_CTX_new());
  // The padding stays at OpenSSL's default for RSA, PKCS #1 v1.5. GetSignatureForFile does the
  // same, and the two must agree in padding and digest.
  if (!digest || EVP_DigestVerifyInit(digest.get(), nullptr, EVP_md5(), nullptr, key.get()) != 1) {
    return false;
  }
  const bool read = ReadFromStart(fd, [&](const unsigned char* data, size_t length) {
    return EVP_DigestVerifyUpdate(digest.get(), data, length) == 1;
  });
  if (!read) return false;
  std::string decoded;
  // Base64Decode also returns true for text that yields no bytes, so emptiness is tested on its
  // own.
  if (!Base64Decode(signature, &decoded) || decoded.empty()) return false;
  // Only 1 means a match; a mismatch gives 0 and an error may give a negative value, which would
  // count as true if not compared.
  return EVP_DigestVerifyFinal(digest.get(), reinterpret_cast<const unsigned char*>(decoded.data()),
                               decoded.size()) == 1;
}

bool RsaUtils::PublicStringToRsa(const std::string& text, EVP_PKEY** key) {
  *key = nullptr;
  Bio bio = MemoryBioOf(text);
  if (!bio) return false;
  // Only the PKCS #1 block is looked for: the generic form is refused.
  unsigned char* der = nullptr;
  long der_length = 0;
  char* name = nullptr;
  // On success |name| and |der| belong to this function: the name is freed at once, the bytes
  // after decoding.
  if (PEM_bytes_read_bio(&der, &der_length, &name, kRsaPublicKeyPemName, bio.get(), nullptr,
                         nullptr) != 1) {
    return false;
  }
  OPENSSL_free(name);
  EVP_PKEY* decoded = nullptr;
  std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
      &decoded, "DER", "type-specific", "RSA", OSSL_KEYMGMT_SELECT_PUBLIC_KEY, nullptr, nullptr));
  const unsigned char* cursor = der;
  size_t left = static_cast<size_t>(der_length);
  const bool ok =
      decoder && OSSL_DECODER_from_data(decoder.get(), &cursor, &left) == 1 && decoded != nullptr;
  OPENSSL_free(der);
  if (!ok) {
    // The decoder may have stored a key before the failure; freeing null is allowed.
    EVP_PKEY_free(decoded);
    return false;
  }
  *key = decoded;
  return true;
}

bool RsaUtils::PrivateStringToRsa(const std::string& text, EVP_PKEY** key) {
  *key = nullptr;
  Bio bio = MemoryBioOf(text);
  if (!bio) return false;
  Pkey read(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  // The PEM reader accepts private keys of other types too, hence the test. On refusal |read|
  // still owns the key and frees it.
  if (!read || !EVP_PKEY_is_a(read.get(), "RSA")) return false;
  *key = read.release();
  return true;
}

bool RsaUtils::Base64Decode(const std::string& text, std::string* bytes) {
  bytes->clear();
  // In its default mode this filter works on lines that end in a newline, the form Base64Encode
  // writes.
  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* memory = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!base64 || !memory) {
    // The two are not chained yet, so each is freed by itself; one of them may be null.
    BIO_free(base64);
    BIO_free(memory);
    return false;
  }
  Bio chain(BIO_push(base64, memory));
  // Decoded bytes take less room than their base64 text, so its size is enough; the string is cut
  // to the real length after the loop.
  bytes->resize(text.size());
  size_t length = 0;
  while (length < bytes->size()) {
    const int n =
        BIO_read(chain.get(), &(*bytes)[length], static_cast<int>(bytes->size() - length));
    // End of data and malformed text both stop here, and what was decoded up to then is kept.
    if (n <= 0) break;
    length += static_cast<size_t>(n);
  }
  bytes->resize(length);
  return true;
}

std::string RsaUtils::Base64Encode(const std::string& bytes) {
  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* memory = BIO_new(BIO_s_mem());
  if (!base64 || !memory) {
    BIO_free(base64);
    BIO_free(memory);
    return std::string();
  }
  Bio chain(BIO_push(base64, memory));
  // Writing zero bytes returns 0, which would look like a failure, so empty input skips the write.
  if (!bytes.empty() && BIO_write(chain.get(), bytes.data(), static_cast<int>(bytes.size())) <= 0) {
    return std::string();
  }
  // The flush writes out the last incomplete line with its padding, so it must come before the
  // drain. A signature of 128 bytes becomes lines of 64, 64 and 44 characters.
  if (BIO_flush(chain.get()) != 1) return std::string();
  return DrainMemoryBio(memory);
}

// Undoes CompressToOneLine. Base64 text contains none of '*', '^' and '?', so it survives the
// round trip unchanged: "ab/c=" with a newline becomes "ab?c^*" and back.
std::string RsaUtils::ExpandToManyLines(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '*')
      c = '\n';
    else if (c == '^')
      c = '=';
    else if (c == '?')
      c = '/';
  }
  return out;
}

std::string RsaUtils::CompressToOneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\n')
      c = '*';
    else if (c == '=')
      c = '^';
    else if (c == '/')
      c = '?';
  }
  return out;
}

bool RsaUtils::GetSignatureForFile(const std::string& path, const std::string& private_key,
                                   std::string* signature) {
  signature->clear();
  EVP_PKEY* raw_key = nullptr;
  // The key is parsed before the file is opened, so a bad key leaves no descriptor to close.
  if (!PrivateStringToRsa(private_key, &raw_key)) return false;
  Pkey key(raw_key);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> digest(EVP_MD_CTX_new());
  bool ok = digest &&
            EVP_DigestSignInit(digest.get(), nullptr, EVP_md5(), nullptr, key.get()) == 1 &&
            ReadFromStart(fd, [&](const unsigned char* data, size_t length) {
              return EVP_DigestSignUpdate(digest.get(), data, length) == 1;
            });
  close(fd);
  size_t length = 0;
  // The first call, without a buffer, only asks for the largest possible size. The second writes
  // the signature and sets |length| to the actual size, to which |raw| is then cut.
  if (!ok || EVP_DigestSignFinal(digest.get(), nullptr, &length) != 1) return false;
  std::string raw(length, '\0');
  if (EVP_DigestSignFinal(digest.get(), reinterpret_cast<unsigned char*>(&raw[0]), &length) != 1) {
    return false;
  }
  raw.resize(length);
  *signature = Base64Encode(raw);
  return !signature->empty();
}

bool RsaUtils::GenerateKeyPair(int bits, std::string* private_key, std::string* public_key) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  std::unique_ptr<BIGNUM, BnFree> exponent(BN_new());
  // The context takes a copy of the exponent, so |exponent| remains owned here.
  if (!ctx || !exponent || BN_set_word(exponent.get(), 3) != 1 ||
      EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1) {
    return false;
  }
  EVP_PKEY* raw_key = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &raw_key) != 1) return false;
  Pkey key(raw_key);
  return RsaToStrings(key.get(), private_key, public_key);
}

// A null output skips that half, which is how GetPublicFromPrivate asks for the public key alone.
// If the public half fails, |private_key| has already been written.
bool RsaUtils::RsaToStrings(EVP_PKEY* key, std::string* private_key, std::string* public_key) {
  if (!key) return false;
  if (private_key && !EncodeKey(key, OSSL_KEYMGMT_SELECT_KEYPAIR, private_key)) return false;
  if (public_key && !EncodeKey(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY, public_key)) return false;
  return true;
}

bool RsaUtils::GetPublicFromPrivate(const std::string& private_key, std::string* public_key) {
  EVP_PKEY* raw_key = nullptr;
  if (!PrivateStringToRsa(private_key, &raw_key)) return false;
  Pkey key(raw_key);
  return RsaToStrings(key.get(), nullptr, public_key);
}
