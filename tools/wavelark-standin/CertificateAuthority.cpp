#include "tools/wavelark-standin/CertificateAuthority.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct ExtensionFree {
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
struct BignumFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
struct FileClose {
  void operator()(FILE* p) const { std::fclose(p); }
};
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, ExtensionFree>;
using BignumPtr = std::unique_ptr<BIGNUM, BignumFree>;
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Reports only the oldest queued OpenSSL error, then empties the queue so a later failure is not
// described by a stale entry.
std::string OpenSslError(const char* what) {
  const unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return std::string(what) + ": " + text;
}

// Values that depend on the issuer, such as keyid:always for the authority key identifier, are
// taken from the issuer set in this context; value uses OpenSSL's configuration-file syntax.
bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

struct Extension {
  int nid;
  const char* value;
};

// Builds a certificate for subjectKey, signed by issuerKey under issuer's name (or its own
// name when issuer is null, which makes it self-signed).
X509Ptr MakeCertificate(const char* commonName, EVP_PKEY* subjectKey, X509* issuer,
                        EVP_PKEY* issuerKey, std::initializer_list<Extension> extensions,
                        std::string& error) {
  X509Ptr certificate(X509_new());
  BignumPtr serial(BN_new());
  // A random 63-bit serial is never negative and fits in eight bytes.
  if (!certificate || !serial ||
      BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get()))) {
    error = OpenSslError("certificate serial");
    return nullptr;
  }
  X509_NAME* name = X509_get_subject_name(certificate.get());
  // Version 2 is X.509 v3, which extensions need. Validity starts an hour (-3600 s) back, so a
  // client whose clock is slightly behind still accepts the certificate, and it runs 365 days
  // (31,536,000 s).
  if (X509_set_version(certificate.get(), 2) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24 * 365) ||
      X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>("Wavelark U stand-in"), -1,
                                 -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                 0) != 1 ||
      X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name) != 1 ||
      X509_set_pubkey(certificate.get(), subjectKey) != 1) {
    error = OpenSslError("certificate fields");
    return nullptr;
  }
  // For the self-signed authority, the certificate acts as its own issuer when its extensions are
  // built.
  X509* signer = issuer ? issuer : certificate.get();
  for (const auto& extension : extensions) {
    if (!AddExtension(certificate.get(), signer, extension.nid, extension.value)) {
      error = OpenSslError("certificate extension");
      return nullptr;
    }
  }
  // X509_sign returns the signature's length, so zero or less means failure.
  if (X509_sign(certificate.get(), issuerKey, EVP_sha256()) <= 0) {
    error = OpenSslError("certificate signature");
    return nullptr;
  }
  return certificate;
}

// The unlink result is ignored because the file is usually absent; the final permissions are mode
// less the process umask.
FilePtr CreateFile(const std::string& path, mode_t mode, std::string& error) {
  // Replaced, not rewritten in place, so a key file never keeps wider permissions it had.
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  FilePtr file(::fdopen(fd, "w"));
  // A failed fdopen leaves the descriptor open, so it is closed here before null is returned.
  if (!file) {
    ::close(fd);
    error = "cannot write " + path + ": " + std::strerror(errno);
  }
  return file;
}

bool WriteCertificate(const std::string& path, X509* certificate, std::string& error) {
  FilePtr file = CreateFile(path, 0644, error);
  if (!file) return false;
  // The FILE deleter ignores fclose's result, so buffered data is flushed and checked here to
  // catch a failed write.
  if (PEM_write_X509(file.get(), certificate) != 1 || std::fflush(file.get()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteKey(const std::string& path, EVP_PKEY* key, std::string& error) {
  FilePtr file = CreateFile(path, 0600, error);
  if (!file) return false;
  if (PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fflush(file.get()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool CreateServerCertificates(ServerCertificates& certificates, std::string& error) {
  const PkeyPtr caKey(EVP_EC_gen("P-256"));
  PkeyPtr serverKey(EVP_EC_gen("P-256"));
  if (!caKey || !serverKey) {
    error = OpenSslError("key generation");
    return false;
  }
  // pathlen:0 lets this authority sign end-entity certificates but no further authorities.
  X509Ptr ca = MakeCertificate("Wavelark U stand-in CA", caKey.get(), nullptr, caKey.get(),
                               {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"}},
                               error);
  if (!ca) return false;
  // TLS clients check the address they connected to against the subject alternative names, so both
  // the IP and localhost are listed.
  X509Ptr server = MakeCertificate("127.0.0.1", serverKey.get(), ca.get(), caKey.get(),
                                   {{NID_basic_constraints, "critical,CA:FALSE"},
                                    {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                    {NID_subject_key_identifier, "hash"},
                                    {NID_authority_key_identifier, "keyid:always"}},
                                   error);
  if (!server) return false;
  // Assigned only after both certificates exist, so on failure the caller's certificates are left
  // untouched.
  certificates = {std::move(ca), std::move(server), std::move(serverKey)};
  return true;
}

bool WriteCertificateFiles(const ServerCertificates& certificates, const std::string& dir,
                           ServerCertificateFiles& files, std::string& error) {
  files.caCertificate = dir + "/ca.pem";
  files.serverCertificate = dir + "/server.pem";
  files.serverKey = dir + "/server-key.pem";
  // The key is written first, with mode 0600. && stops at the first failure and leaves its reason
  // in error, while files already holds all three paths.
  return WriteKey(files.serverKey, certificates.serverKey.get(), error) &&
         WriteCertificate(files.serverCertificate, certificates.server.get(), error) &&
         WriteCertificate(files.caCertificate, certificates.authority.get(), error);
}
