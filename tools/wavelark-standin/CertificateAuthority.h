// A throw-away certificate authority and a server certificate for 127.0.0.1, made afresh at
// every start. The authority's key lives only in memory and is gone once both are signed.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct ServerCertificates {
  X509Ptr authority;
  X509Ptr server;
  PkeyPtr serverKey;
};

struct ServerCertificateFiles {
  std::string caCertificate;      // DIR/ca.pem: what clients are told to trust
  std::string serverCertificate;  // DIR/server.pem
  std::string serverKey;          // DIR/server-key.pem, readable by the owner only
};

// Returns false and a reason in error when OpenSSL fails.
bool CreateServerCertificates(ServerCertificates& certificates, std::string& error);
// Writes the three files into dir; false and a reason when one cannot be written.
bool WriteCertificateFiles(const ServerCertificates& certificates, const std::string& dir,
                           ServerCertificateFiles& files, std::string& error);
