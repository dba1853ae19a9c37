// Test support: a CA and a server certificate made at run time for the loopback (localhost,
// 127.0.0.1 and ::1), for a TLS server in a test and the client's /cafile. POSIX hosts only.
#ifndef ARTSIFT_TESTS_TEST_CERTS_H
#define ARTSIFT_TESTS_TEST_CERTS_H

#include <string>

// The PEM texts of a server's identity and of the CA that signed it.
struct test_identity {
    std::string ca;    // the CA's certificate, for /cafile
    std::string cert;  // the server's certificate
    std::string key;   // the server's private key
};

// Makes a new CA and a server certificate for the loopback signed by it, valid from an hour ago
// for a day; returns false when GnuTLS cannot make them.
bool make_test_identity(test_identity *out);

#endif
