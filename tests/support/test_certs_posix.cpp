// The test's CA and server certificate, made with GnuTLS: ECDSA keys on P-256, SHA-256
// signatures, the server's certificate naming the loopback by name and by both addresses.
#include "support/test_certs.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <string.h>
#include <time.h>

namespace {

struct key_and_cert {
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_t crt = nullptr;
    ~key_and_cert()
    {
        if (crt != nullptr)
            gnutls_x509_crt_deinit(crt);
        if (key != nullptr)
            gnutls_x509_privkey_deinit(key);
    }
};

// Makes `out`, a CA when `is_ca`, else the loopback's server, signed by `issuer` (itself when
// null); returns false on a failure.
bool make(key_and_cert &out, bool is_ca, unsigned char serial, const key_and_cert *issuer)
{
    time_t now = time(nullptr);
    if (gnutls_x509_privkey_init(&out.key) < 0 ||
        gnutls_x509_privkey_generate(out.key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1),
                                     0) < 0 ||
        gnutls_x509_crt_init(&out.crt) < 0)
        return false;
    gnutls_x509_crt_t crt = out.crt;
    const char *name = is_ca ? "artsift scripted server CA" : "localhost";
    const unsigned char number[2] = {1, serial};
    int r = gnutls_x509_crt_set_version(crt, 3);
    r |= gnutls_x509_crt_set_serial(crt, number, sizeof number);
    r |= gnutls_x509_crt_set_activation_time(crt, now - 3600);
    r |= gnutls_x509_crt_set_expiration_time(crt, now + 24 * 3600);
    r |= gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, name, static_cast<unsigned>(strlen(name)));
    r |= gnutls_x509_crt_set_key(crt, out.key);
    r |= gnutls_x509_crt_set_basic_constraints(crt, is_ca ? 1 : 0, -1);
    if (is_ca) {
        r |= gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN);
    } else {
        const unsigned char four[4] = {127, 0, 0, 1};
        const unsigned char six[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        r |= gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_DIGITAL_SIGNATURE);
        r |= gnutls_x509_crt_set_key_purpose_oid(crt, GNUTLS_KP_TLS_WWW_SERVER, 0);
        r |= gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, "localhost", 9, GNUTLS_FSAN_APPEND);
        r |= gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_IPADDRESS, four, 4, GNUTLS_FSAN_APPEND);
        r |= gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_IPADDRESS, six, 16, GNUTLS_FSAN_APPEND);
    }
    unsigned char id[64];
    size_t id_size = sizeof id;
    r |= gnutls_x509_crt_get_key_id(crt, 0, id, &id_size);
    r |= gnutls_x509_crt_set_subject_key_id(crt, id, id_size);
    if (issuer != nullptr) {
        id_size = sizeof id;
        r |= gnutls_x509_crt_get_subject_key_id(issuer->crt, id, &id_size, nullptr);
        r |= gnutls_x509_crt_set_authority_key_id(crt, id, id_size);
    }
    const key_and_cert &signer = issuer != nullptr ? *issuer : out;
    r |= gnutls_x509_crt_sign2(crt, signer.crt, signer.key, GNUTLS_DIG_SHA256, 0);
    return r == 0;
}

// Puts the PEM text of `data` (from an export) into `out`; returns false when the export failed.
bool take_pem(int exported, gnutls_datum_t &data, std::string *out)
{
    if (exported < 0)
        return false;
    out->assign(reinterpret_cast<const char *>(data.data), data.size);
    gnutls_free(data.data);
    return true;
}

}  // namespace

bool make_test_identity(test_identity *out)
{
    key_and_cert ca, server;
    if (!make(ca, true, 1, nullptr) || !make(server, false, 2, &ca))
        return false;
    gnutls_datum_t a = {nullptr, 0}, b = {nullptr, 0}, c = {nullptr, 0};
    bool ok = take_pem(gnutls_x509_crt_export2(ca.crt, GNUTLS_X509_FMT_PEM, &a), a, &out->ca);
    ok = take_pem(gnutls_x509_crt_export2(server.crt, GNUTLS_X509_FMT_PEM, &b), b, &out->cert) && ok;
    ok = take_pem(gnutls_x509_privkey_export2(server.key, GNUTLS_X509_FMT_PEM, &c), c, &out->key) && ok;
    return ok;
}
