#!/usr/bin/env python3
# A relay for the NNTP benchmark that stands for a slow link: every connection to LISTEN_PORT on
# 127.0.0.1 is passed on to SERVER_PORT, and every piece of data, each way, is held DELAY_MS
# milliseconds from when it arrives before it is sent on, in order, so that each round trip
# between client and server takes twice that. Pieces are sent at once when due (TCP_NODELAY),
# and the relay acknowledges what it reads at once (TCP_QUICKACK), so that it adds no wait of
# its own beyond the delay.
#
#   bench/delay_relay.py LISTEN_PORT SERVER_PORT [DELAY_MS]     (25 ms unless given)
#
# It serves connections until it is killed.
import queue
import socket
import sys
import threading
import time


def pass_on(src, dst, delay):
    """Reads `src` to its end, sending every piece to `dst` `delay` seconds after it came."""
    held = queue.Queue()

    def read():
        while True:
            try:
                if hasattr(socket, "TCP_QUICKACK"):
                    src.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
                data = src.recv(65536)
            except OSError:
                data = b""
            held.put((time.monotonic() + delay, data))
            if not data:
                return

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    while True:
        due, data = held.get()
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        if not data:
            break
        try:
            dst.sendall(data)
        except OSError:
            break
    try:
        dst.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    reader.join()


def serve(client, server_port, delay):
    try:
        server = socket.create_connection(("127.0.0.1", server_port))
    except OSError:
        client.close()
        return
    for s in (client, server):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    up = threading.Thread(target=pass_on, args=(client, server, delay), daemon=True)
    up.start()
    pass_on(server, client, delay)
    up.join()
    client.close()
    server.close()


def main():
    listen_port, server_port = int(sys.argv[1]), int(sys.argv[2])
    delay = (float(sys.argv[3]) if len(sys.argv) > 3 else 25.0) / 1000.0
    ls = socket.socket()
    ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(("127.0.0.1", listen_port))
    ls.listen(8)
    while True:
        client, _ = ls.accept()
        threading.Thread(target=serve, args=(client, server_port, delay), daemon=True).start()


if __name__ == "__main__":
    main()
