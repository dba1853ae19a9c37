// Connections to a news server on Windows, with Winsock: one non-blocking socket, not inherited
// by the programs the run starts, every wait a select bounded by the connection's timeout. TLS
// is not built into the Windows program.
#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

int winsock_ready;
SOCKET sock = INVALID_SOCKET;
unsigned wait_seconds = 60;
char error_text[200];

int fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

int fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(error_text, sizeof error_text, format, args);
    va_end(args);
    return -1;
}

// The phrase for a Winsock error, in the same words as on the other hosts.
int fail_code(int code)
{
    switch (code) {
    case WSAECONNREFUSED:
        return fail("connection refused");
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return fail("the connection was reset");
    case WSAESHUTDOWN:
        return fail("the server closed the connection");
    case WSAETIMEDOUT:
        return fail("no answer within %u s", wait_seconds);
    case WSAENETUNREACH:
    case WSAENETDOWN:
        return fail("the network is unreachable");
    case WSAEHOSTUNREACH:
        return fail("the host is unreachable");
    default:
        return fail("network error %d", code);
    }
}

// Waits until the socket can be written (`for_write` 1) or read (0), or until `deadline` (a
// GetTickCount64 reading); returns 0, or -1 with the reason noted. A connect that fails shows
// in the set of exceptions, and ends the wait too.
int wait_until(int for_write, ULONGLONG deadline)
{
    ULONGLONG now = GetTickCount64();
    ULONGLONG left = deadline > now ? deadline - now : 0;
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(sock, &ready);
    FD_SET(sock, &failed);
    struct timeval t;
    t.tv_sec = static_cast<long>(left / 1000);
    t.tv_usec = static_cast<long>(left % 1000) * 1000;
    int n = select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr, &failed, &t);
    if (n == 0)
        return fail("no answer within %u s", wait_seconds);
    if (n == SOCKET_ERROR)
        return fail_code(WSAGetLastError());
    return 0;
}

int wait_for(int for_write)
{
    return wait_until(for_write, GetTickCount64() + wait_seconds * 1000ULL);
}

// Opens a socket to `a` and connects it by `deadline`; returns 0 with `sock` set, or -1.
int connect_one(const struct addrinfo *a, ULONGLONG deadline)
{
    SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return fail_code(WSAGetLastError());
    // Where the flag is not known, the handle is made not inheritable after the fact.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long on = 1;
    if (ioctlsocket(s, FIONBIO, &on) == SOCKET_ERROR) {
        int code = WSAGetLastError();
        closesocket(s);
        return fail_code(code);
    }
    sock = s;
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0)
        return 0;
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) {
        net_close();
        return fail_code(code);
    }
    if (wait_until(1, deadline) < 0) {
        net_close();
        return -1;
    }
    int error = 0;
    int len = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &len) == SOCKET_ERROR)
        error = WSAGetLastError();
    if (error != 0) {
        net_close();
        return fail_code(error);
    }
    return 0;
}

} // namespace

int net_available()
{
    return 1;
}

int net_tls_available()
{
    return 0;
}

int net_connect(const char *host, unsigned port, int how, unsigned timeout, const char *)
{
    net_close();
    wait_seconds = timeout;
    ULONGLONG deadline = GetTickCount64() + timeout * 1000ULL;
    if (how == NET_TLS)
        return fail("TLS is not built into this program on Windows");
    if (!winsock_ready) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return fail("the network cannot start");
        winsock_ready = 1;
    }

    // An IPv6 address may come in the brackets that set it apart from the port.
    char name[256];
    size_t host_len = strlen(host);
    if (host_len >= 2 && host[0] == '[' && host[host_len - 1] == ']') {
        host++;
        host_len -= 2;
    }
    if (host_len == 0 || host_len >= sizeof name)
        return fail("the host name is not valid");
    memcpy(name, host, host_len);
    name[host_len] = '\0';
    char service[12];
    snprintf(service, sizeof service, "%u", port);

    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    struct addrinfo *found = nullptr;
    int r = getaddrinfo(name, service, &hints, &found);
    if (r != 0) {
        if (r == WSAHOST_NOT_FOUND || r == WSANO_DATA)
            return fail("no such host");
        return fail("cannot look the host up (error %d)", r);
    }
    // Each address in turn, as the resolver ordered them, until one answers.
    int result = -1;
    for (const struct addrinfo *a = found; a != nullptr; a = a->ai_next) {
        result = connect_one(a, deadline);
        if (result == 0 || GetTickCount64() >= deadline)
            break;
    }
    freeaddrinfo(found);
    return result;
}

int net_start_tls(const char *, const char *)
{
    return fail("TLS is not built into this program on Windows");
}

int net_send(const char *data, size_t len)
{
    if (sock == INVALID_SOCKET)
        return fail("not connected");
    while (len > 0) {
        int chunk = len > 65536 ? 65536 : static_cast<int>(len);
        int n = send(sock, data, chunk, 0);
        if (n == SOCKET_ERROR) {
            int code = WSAGetLastError();
            if (code != WSAEWOULDBLOCK)
                return fail_code(code);
            if (wait_for(1) < 0)
                return -1;
            continue;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

long net_receive(char *buf, size_t size)
{
    if (sock == INVALID_SOCKET)
        return fail("not connected");
    int chunk = size > 65536 ? 65536 : static_cast<int>(size);
    for (;;) {
        int n = recv(sock, buf, chunk, 0);
        if (n != SOCKET_ERROR)
            return n;
        int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK)
            return fail_code(code);
        if (wait_for(0) < 0)
            return -1;
    }
}

void net_close()
{
    if (sock != INVALID_SOCKET)
        closesocket(sock);
    sock = INVALID_SOCKET;
}

const char *net_error()
{
    return error_text;
}
