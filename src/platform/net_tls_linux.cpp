// TLS on a Linux host's connection, with GnuTLS by its Linux library name: the server's
// certificate must chain to the named CA file or the system's store and must name the host, and
// the handshake and every record wait on the non-blocking socket through the same bounded poll as
// plain reads and writes (net_wait_posix.cpp).
// GnuTLS is loaded on the first start of TLS, so that a run without TLS neither loads it nor
// has its initialisation at start-up, with the heap and the files that takes.
#include "platform/net_tls.h"
#include "platform/net.h"
#include "platform/net_fail.h"
#include "platform/net_wait.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The library's file, by its stable interface's name, and the package that installs it where
// packages are Debian's.
const char GNUTLS_LIBRARY[] = "libgnutls.so.30";
const char GNUTLS_PACKAGE[] = "libgnutls30";

// The functions used, each by its own name and type.
#define TLS_CALLS(X)                                                                            \
    X(gnutls_global_init) X(gnutls_global_deinit)                                              \
    X(gnutls_certificate_allocate_credentials)                                                 \
    X(gnutls_certificate_set_x509_trust_file) X(gnutls_certificate_set_x509_system_trust)      \
    X(gnutls_certificate_free_credentials) X(gnutls_init) X(gnutls_deinit)                     \
    X(gnutls_set_default_priority) X(gnutls_credentials_set) X(gnutls_server_name_set)         \
    X(gnutls_session_set_verify_cert) X(gnutls_session_get_verify_cert_status)                 \
    X(gnutls_transport_set_int2) X(gnutls_handshake) X(gnutls_record_get_direction)            \
    X(gnutls_record_send) X(gnutls_record_recv) X(gnutls_bye) X(gnutls_error_is_fatal)         \
    X(gnutls_strerror)

struct tls_calls {
#define TLS_MEMBER(name) decltype(&::name) name;
    TLS_CALLS(TLS_MEMBER)
#undef TLS_MEMBER
};

tls_calls tls;
int library_ready;  // 1 once loaded and initialised, -1 when it cannot be

void *library;

// Ends a session that a stop of the run left open, undoes the initialisation and unloads the
// library, at exit, so that nothing of any of them is left on the heap.
void end_library()
{
    net_tls_end();
    tls.gnutls_global_deinit();
    dlclose(library);
}

// Loads and initialises GnuTLS the first time; returns 0, or -1 with the reason noted.
int load_library()
{
    if (library_ready == 0) {
        library_ready = -1;
        library = dlopen(GNUTLS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return net_fail("TLS needs GnuTLS's %s, which cannot be loaded: install GnuTLS (on Debian, "
                            "apt-get install %s)",
                            GNUTLS_LIBRARY, GNUTLS_PACKAGE);
        int whole = 1;
#define TLS_LOOKUP(name)                                                                        \
    tls.name = reinterpret_cast<decltype(tls.name)>(dlsym(library, #name));                     \
    whole &= tls.name != nullptr;
        TLS_CALLS(TLS_LOOKUP)
#undef TLS_LOOKUP
        if (!whole || tls.gnutls_global_init() < 0 || atexit(end_library) != 0)
            return net_fail("TLS cannot start");
        library_ready = 1;
    }
    return library_ready > 0 ? 0 : net_fail("TLS cannot start");
}

gnutls_certificate_credentials_t credentials;
gnutls_session_t session;
int session_fd = -1;  // the socket that the session is on

// Waits for the socket in the direction GnuTLS last needed; returns 0 or -1.
int wait_for_session()
{
    return net_wait(session_fd, tls.gnutls_record_get_direction(session));
}

// Notes why the server's certificate was refused, in the order a user would mend it.
int fail_verification(const char *host)
{
    unsigned status = tls.gnutls_session_get_verify_cert_status(session);
    if (status & GNUTLS_CERT_EXPIRED)
        return net_fail("the certificate has expired");
    if (status & GNUTLS_CERT_NOT_ACTIVATED)
        return net_fail("the certificate is not valid yet");
    if (status & GNUTLS_CERT_REVOKED)
        return net_fail("the certificate has been revoked");
    if (status & GNUTLS_CERT_INSECURE_ALGORITHM)
        return net_fail("the certificate is signed with an insecure algorithm");
    if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA))
        return net_fail_fault(NET_FAULT_UNTRUSTED, "");
    if (status & GNUTLS_CERT_UNEXPECTED_OWNER)
        return net_fail("the certificate does not name %s", host);
    return net_fail("the certificate is not trusted");
}

// Notes a failure of GnuTLS's step `what`; returns -1.
int fail_tls(const char *what, int code)
{
    if (code == GNUTLS_E_PREMATURE_TERMINATION || code == GNUTLS_E_PULL_ERROR
        || code == GNUTLS_E_PUSH_ERROR)
        return net_fail("the connection was cut off during %s", what);
    return net_fail("TLS %s failed (%s)", what, tls.gnutls_strerror(code));
}

} // namespace

int net_tls_available()
{
    return 1;
}

int net_tls_begin(int fd, const char *host, const char *ca_file)
{
    if (load_library() < 0)
        return -1;
    if (tls.gnutls_certificate_allocate_credentials(&credentials) < 0) {
        credentials = nullptr;
        return net_fail("TLS cannot start");
    }
    if (ca_file != nullptr) {
        int n = tls.gnutls_certificate_set_x509_trust_file(credentials, ca_file, GNUTLS_X509_FMT_PEM);
        if (n <= 0) {
            net_tls_end();
            return net_fail("no CA certificate can be read from %s", ca_file);
        }
    } else if (tls.gnutls_certificate_set_x509_system_trust(credentials) <= 0) {
        net_tls_end();
        return net_fail("the system's CA store cannot be read");
    }
    if (tls.gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NO_SIGNAL) < 0) {
        session = nullptr;
        net_tls_end();
        return net_fail("TLS cannot start");
    }
    // The server is told the name it is reached by, unless it is reached by an address.
    unsigned char address[16];
    int by_address = inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
    if (tls.gnutls_set_default_priority(session) < 0
        || tls.gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials) < 0
        || (!by_address && tls.gnutls_server_name_set(session, GNUTLS_NAME_DNS, host, strlen(host)) < 0)) {
        net_tls_end();
        return net_fail("TLS cannot start");
    }
    tls.gnutls_session_set_verify_cert(session, host, 0);
    session_fd = fd;
    tls.gnutls_transport_set_int2(session, fd, fd);
    for (;;) {
        int r = tls.gnutls_handshake(session);
        if (r == GNUTLS_E_SUCCESS)
            return 0;
        if (r == GNUTLS_E_AGAIN) {
            if (wait_for_session() < 0) {
                net_tls_end();
                return -1;
            }
            continue;
        }
        if (!tls.gnutls_error_is_fatal(r))
            continue;
        if (r == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR)
            fail_verification(host);
        else
            fail_tls("handshake", r);
        net_tls_end();
        return -1;
    }
}

int net_tls_on()
{
    return session != nullptr;
}

int net_tls_send(const char *data, size_t len)
{
    while (len > 0) {
        ssize_t n = tls.gnutls_record_send(session, data, len);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
        } else if (n == GNUTLS_E_AGAIN) {
            // GnuTLS takes the same bytes again once the socket has room.
            if (wait_for_session() < 0)
                return -1;
        } else if (n != GNUTLS_E_INTERRUPTED) {
            return fail_tls("sending", static_cast<int>(n));
        }
    }
    return 0;
}

long net_tls_receive(char *buf, size_t size)
{
    for (;;) {
        ssize_t n = tls.gnutls_record_recv(session, buf, size);
        if (n >= 0)
            return static_cast<long>(n);
        if (n == GNUTLS_E_AGAIN) {
            if (wait_for_session() < 0)
                return -1;
            continue;
        }
        // A server's request to renegotiate is declined by going on.
        if (n == GNUTLS_E_INTERRUPTED || n == GNUTLS_E_REHANDSHAKE || !tls.gnutls_error_is_fatal(static_cast<int>(n)))
            continue;
        return fail_tls("receiving", static_cast<int>(n));
    }
}

void net_tls_end()
{
    if (session != nullptr) {
        // The end of TLS is announced once, without waiting for room or for the server's own.
        tls.gnutls_bye(session, GNUTLS_SHUT_WR);
        tls.gnutls_deinit(session);
        session = nullptr;
    }
    if (credentials != nullptr) {
        tls.gnutls_certificate_free_credentials(credentials);
        credentials = nullptr;
    }
}
