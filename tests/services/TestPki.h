// A certificate authority and server certificates for the HTTPS tests, made once per test
// process with the openssl command-line tool in a temporary folder.
#pragma once

#include <QString>

struct TTestPki {
  QString authorityFile;      // the test authority, to hand over through WAVELARK_CA_FILE
  QString serverCertificate;  // for 127.0.0.1, signed by the test authority
  QString serverKey;
  QString strangerCertificate;  // for 127.0.0.1, self-signed: trusted by nobody
  QString strangerKey;
};

// Fails the calling test (ADD_FAILURE) and returns empty names when openssl is missing.
const TTestPki& TestPki();
