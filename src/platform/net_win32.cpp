// Connections to a news server on Windows, with Winsock: one non-blocking socket, not inherited
// by the programs the run starts, every wait a select bounded by the connection's timeout and
// deadline. The steps that the hosts share are in net_sockets.cpp. TLS is not built into the
// Windows program.
#include "platform/net.h"
#include "platform/net_fail.h"
#include "platform/net_host.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdio.h>

namespace {

const char NO_TLS[] = "TLS is not built into this program on Windows";

int winsock_ready;
SOCKET sock = INVALID_SOCKET;

// Notes the words for a Winsock error, the same as on the other hosts; returns -1.
int fail_code(int code)
{
    net_fault fault = NET_FAULT_OTHER;
    switch (code) {
    case WSAECONNREFUSED:
        fault = NET_FAULT_REFUSED;
        break;
    case WSAECONNRESET:
    case WSAECONNABORTED:
        fault = NET_FAULT_RESET;
        break;
    case WSAESHUTDOWN:
        fault = NET_FAULT_CLOSED;
        break;
    case WSAETIMEDOUT:
        fault = NET_FAULT_TIMED_OUT;
        break;
    case WSAENETUNREACH:
    case WSAENETDOWN:
        fault = NET_FAULT_NETWORK_UNREACHABLE;
        break;
    case WSAEHOSTUNREACH:
        fault = NET_FAULT_HOST_UNREACHABLE;
        break;
    }
    char other[32];
    snprintf(other, sizeof other, "network error %d", code);
    return net_fail_fault(fault, other);
}

// Waits until the socket can be written (`for_write` 1) or read (0), or until `until` (a
// GetTickCount64 reading); returns 0, or -1 with the reason noted, `late` for a wait that
// reached `until`. A connect that fails shows in the set of exceptions, and ends the wait too.
int wait_until(int for_write, ULONGLONG until, net_fault late)
{
    ULONGLONG now = GetTickCount64();
    ULONGLONG left = until > now ? until - now : 0;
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
        return net_fail_fault(late, "");
    if (n == SOCKET_ERROR)
        return fail_code(WSAGetLastError());
    return 0;
}

}  // namespace

int net_tls_available()
{
    return 0;
}

int net_host_begin(int how)
{
    if (how == NET_TLS)
        return net_fail("%s", NO_TLS);
    if (!winsock_ready) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return net_fail("the network cannot start");
        winsock_ready = 1;
    }
    return 0;
}

long long net_host_clock_ms()
{
    return static_cast<long long>(GetTickCount64());
}

int net_host_look_up(const char *name, const char *service, struct addrinfo **found)
{
    // A TCP stream of either family, to a port given as digits.
    const struct addrinfo hints = {AI_NUMERICSERV, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP, 0, nullptr, nullptr, nullptr};
    int r = getaddrinfo(name, service, &hints, found);
    if (r == 0)
        return 0;
    if (r == WSAHOST_NOT_FOUND || r == WSANO_DATA)
        return net_fail("no such host");
    return net_fail("cannot look the host up (error %d)", r);
}

const struct addrinfo *net_host_next(const struct addrinfo *a)
{
    return a->ai_next;
}

void net_host_free(struct addrinfo *found)
{
    freeaddrinfo(found);
}

int net_host_connect(const struct addrinfo *a, long long deadline)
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
    if (wait_until(1, static_cast<ULONGLONG>(deadline), NET_FAULT_TIMED_OUT) < 0) {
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

int net_host_may_start_tls()
{
    return net_fail("%s", NO_TLS);
}

int net_host_start_tls(const char *, const char *)
{
    return net_fail("%s", NO_TLS);
}

int net_host_connected()
{
    return sock != INVALID_SOCKET;
}

long net_host_send(const char *data, size_t len)
{
    int n = send(sock, data, len > 65536 ? 65536 : static_cast<int>(len), 0);
    if (n != SOCKET_ERROR)
        return n;
    int code = WSAGetLastError();
    return code == WSAEWOULDBLOCK ? 0 : fail_code(code);
}

long net_host_receive(char *buf, size_t size)
{
    int n = recv(sock, buf, size > 65536 ? 65536 : static_cast<int>(size), 0);
    if (n != SOCKET_ERROR)
        return n;
    int code = WSAGetLastError();
    return code == WSAEWOULDBLOCK ? NET_HOST_WAIT : fail_code(code);
}

int net_host_wait(int for_write)
{
    int cut;
    long long end = net_wait_end(static_cast<long long>(GetTickCount64()), &cut);
    return wait_until(for_write, static_cast<ULONGLONG>(end), cut ? NET_FAULT_OUT_OF_TIME : NET_FAULT_TIMED_OUT);
}

void net_close()
{
    if (sock != INVALID_SOCKET)
        closesocket(sock);
    sock = INVALID_SOCKET;
}
