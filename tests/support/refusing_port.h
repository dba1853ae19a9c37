// A loopback port that refuses every connection for as long as the object lives: a socket bound
// to it that never listens. No other process can take the port meanwhile, as it could a port
// that was closed, so a test of a refused connection cannot meet a stranger's server by chance.
#ifndef ARTSIFT_TESTS_REFUSING_PORT_H
#define ARTSIFT_TESTS_REFUSING_PORT_H

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

struct refusing_port {
    int fd = -1;
    unsigned port = 0;

    refusing_port()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~refusing_port()
    {
        if (fd >= 0)
            close(fd);
    }
    refusing_port(const refusing_port &) = delete;
    refusing_port &operator=(const refusing_port &) = delete;
};

#endif
