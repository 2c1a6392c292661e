// The signature check of downloaded updates: MD5 with RSA (PKCS #1 v1.5)
// under the publisher's PKCS #1 "RSA PUBLIC KEY", the signature in base64
// laid out in PEM lines; and the one-line packing in which the update
// server carries it. The publisher's side (key pairs and signing) is here
// too. The format is fixed by the update server.
//
// Stateless; any thread.
#ifndef UPDATE_RSA_UTILS_H_
#define UPDATE_RSA_UTILS_H_

#include <string>

typedef struct evp_pkey_st EVP_PKEY;

class RsaUtils {
 public:
  // True when |signature| (base64 in lines each ended by a line feed) is a
  // valid signature of the file's contents under |public_key|. False for a
  // missing or malformed key, an unreadable file and a bad signature.
  static bool VerifySignatureForFile(const std::string& path, const std::string& public_key,
                                     const std::string& signature);
  // The same for the contents of the open descriptor |fd|, read from its
  // start; the descriptor stays open.
  static bool VerifySignatureForDescriptor(int fd, const std::string& public_key,
                                           const std::string& signature);

  // Reads a PEM "RSA PUBLIC KEY" (PKCS #1; the generic "PUBLIC KEY" form is
  // refused) into |*key|, owned by the caller. False when there is none.
  static bool PublicStringToRsa(const std::string& text, EVP_PKEY** key);
  // Reads a PEM RSA private key into |*key|, owned by the caller.
  static bool PrivateStringToRsa(const std::string& text, EVP_PKEY** key);

  // Decodes base64 in lines each ended by a line feed into |*bytes|. False
  // only when the decoder cannot be set up; text that is no such base64
  // decodes to nothing or to a prefix.
  static bool Base64Decode(const std::string& text, std::string* bytes);
  // Encodes |bytes| in base64 lines of 64 characters, each ended by a line
  // feed.
  static std::string Base64Encode(const std::string& bytes);

  // Undoes the one-line packing: '*' becomes a line feed, '^' '=' and
  // '?' '/'.
  static std::string ExpandToManyLines(const std::string& text);
  // The packing: line feed to '*', '=' to '^', '/' to '?'.
  static std::string CompressToOneLine(const std::string& text);

  // Signs the file's contents with the PEM private key; |*signature| gets
  // the base64 text. False when the key or the file cannot be read.
  static bool GetSignatureForFile(const std::string& path, const std::string& private_key,
                                  std::string* signature);
  // Makes an RSA key of |bits| bits with public exponent 3 and writes it
  // as PEM texts. False when OpenSSL refuses.
  static bool GenerateKeyPair(int bits, std::string* private_key, std::string* public_key);
  // Writes |key| as a PEM private key and a PEM "RSA PUBLIC KEY"; either
  // output may be null. False when OpenSSL refuses.
  static bool RsaToStrings(EVP_PKEY* key, std::string* private_key, std::string* public_key);
  // The "RSA PUBLIC KEY" text of a PEM private key.
  static bool GetPublicFromPrivate(const std::string& private_key, std::string* public_key);
};

#endif  // UPDATE_RSA_UTILS_H_
