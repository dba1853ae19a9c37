// Keys and certificates for the tests, made with GnuTLS: ECDSA keys on P-256, SHA-256 signatures,
// the loopback named by name and by both addresses where a plan asks for it.
#include "support/test_certs.h"

#include <string.h>
#include <time.h>

bool make_cert(test_cert &out, const cert_plan &plan, const test_cert *issuer)
{
    static unsigned serial = 1;
    time_t now = time(nullptr);
    if (gnutls_x509_privkey_init(&out.key) < 0
        || gnutls_x509_privkey_generate(out.key, GNUTLS_PK_ECDSA,
                                        GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0) < 0
        || gnutls_x509_crt_init(&out.crt) < 0)
        return false;
    gnutls_x509_crt_t crt = out.crt;
    // A serial number is positive: its first byte is never 0.
    unsigned n = serial++;
    const unsigned char number[4] = {1, static_cast<unsigned char>(n >> 16),
                                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    int r = gnutls_x509_crt_set_version(crt, 3);
    r |= gnutls_x509_crt_set_serial(crt, number, sizeof number);
    r |= gnutls_x509_crt_set_activation_time(crt, now + plan.from_hours * 3600);
    r |= gnutls_x509_crt_set_expiration_time(crt, now + plan.to_hours * 3600);
    r |= gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, plan.common_name,
                                       static_cast<unsigned>(strlen(plan.common_name)));
    r |= gnutls_x509_crt_set_key(crt, out.key);
    r |= gnutls_x509_crt_set_basic_constraints(crt, plan.is_ca ? 1 : 0, -1);
    if (plan.is_ca) {
        r |= gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN);
    } else {
        r |= gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_DIGITAL_SIGNATURE);
        r |= gnutls_x509_crt_set_key_purpose_oid(crt, GNUTLS_KP_TLS_WWW_SERVER, 0);
    }
    if (plan.names_loopback) {
        const unsigned char four[4] = {127, 0, 0, 1};
        const unsigned char six[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        r |= gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, "localhost", 9, GNUTLS_FSAN_APPEND);
        r |= gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_IPADDRESS, four, 4, GNUTLS_FSAN_APPEND);
        r |= gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_IPADDRESS, six, 16, GNUTLS_FSAN_APPEND);
    }
    if (plan.dns_name != nullptr)
        r |= gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, plan.dns_name,
                                                  static_cast<unsigned>(strlen(plan.dns_name)),
                                                  GNUTLS_FSAN_APPEND);
    unsigned char id[64];
    size_t id_size = sizeof id;
    r |= gnutls_x509_crt_get_key_id(crt, 0, id, &id_size);
    r |= gnutls_x509_crt_set_subject_key_id(crt, id, id_size);
    if (issuer != nullptr) {
        id_size = sizeof id;
        r |= gnutls_x509_crt_get_subject_key_id(issuer->crt, id, &id_size, nullptr);
        r |= gnutls_x509_crt_set_authority_key_id(crt, id, id_size);
    }
    const test_cert &signer = issuer != nullptr ? *issuer : out;
    r |= gnutls_x509_crt_sign2(crt, signer.crt, signer.key, GNUTLS_DIG_SHA256, 0);
    return r == 0;
}

void free_cert(test_cert &c)
{
    if (c.crt != nullptr)
        gnutls_x509_crt_deinit(c.crt);
    if (c.key != nullptr)
        gnutls_x509_privkey_deinit(c.key);
    c = test_cert();
}

std::string cert_pem(const test_cert &c)
{
    gnutls_datum_t out = {nullptr, 0};
    if (gnutls_x509_crt_export2(c.crt, GNUTLS_X509_FMT_PEM, &out) < 0)
        return "";
    std::string pem(reinterpret_cast<const char *>(out.data), out.size);
    gnutls_free(out.data);
    return pem;
}

bool make_test_identity(test_identity *out)
{
    const cert_plan ca_plan = {"artsift test CA", true, false, nullptr, -1, 24};
    const cert_plan server_plan = {"localhost", false, true, nullptr, -1, 24};
    test_cert ca, server;
    bool ok = make_cert(ca, ca_plan, nullptr) && make_cert(server, server_plan, &ca);
    gnutls_datum_t key = {nullptr, 0};
    if (ok && gnutls_x509_privkey_export2(server.key, GNUTLS_X509_FMT_PEM, &key) >= 0) {
        out->key.assign(reinterpret_cast<const char *>(key.data), key.size);
        gnutls_free(key.data);
        out->ca = cert_pem(ca);
        out->cert = cert_pem(server);
        ok = !out->ca.empty() && !out->cert.empty();
    } else {
        ok = false;
    }
    free_cert(server);
    free_cert(ca);
    return ok;
}
