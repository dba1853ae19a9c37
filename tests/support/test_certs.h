// Test support: keys and certificates made at run time with GnuTLS, for a TLS server in a test
// and the client's /cafile: any certificate a plan describes, and a CA with a server certificate
// for the loopback (localhost, 127.0.0.1 and ::1). POSIX hosts only.
#ifndef ARTSIFT_TESTS_TEST_CERTS_H
#define ARTSIFT_TESTS_TEST_CERTS_H

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <string>

// A key and its certificate, made for the test; free_cert lets go of them.
struct test_cert {
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_t crt = nullptr;
};

// What a certificate says of itself.
struct cert_plan {
    const char *common_name;
    bool is_ca;
    bool names_loopback;   // localhost, 127.0.0.1 and ::1 in its alternative names
    const char *dns_name;  // a further name, or null
    long from_hours;       // its validity, in hours from now
    long to_hours;
};

// Makes `out` as `plan` says (an ECDSA key on P-256, a SHA-256 signature), signed by `issuer`
// (itself when null); returns false on a failure.
bool make_cert(test_cert &out, const cert_plan &plan, const test_cert *issuer);

// Lets go of the key and the certificate of `c`, which is then empty.
void free_cert(test_cert &c);

// Returns the PEM text of the certificate of `c`, or "" when it cannot be exported.
std::string cert_pem(const test_cert &c);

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
