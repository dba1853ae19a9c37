#!/usr/bin/env python3
"""A scripted news server for the Windows and Debian suites: serves one NNTP session on 127.0.0.1
at a port of the system's choice, which it writes as the first line of its standard output, then
follows the script of expected commands and replies in the file named by its argument (blocks of
"> COMMAND" then the reply's lines; a line ">" is the greeting, which waits for no command).
Replies go out with CR LF line ends. It writes the commands it got to standard output after the
port, and ends with status 1 when one was not the one expected."""
import socket
import sys


def load(path):
    steps = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("> ") or line == ">":
                steps.append([line[2:], []])
            else:
                steps[-1][1].append(line)
    return steps


def main():
    steps = load(sys.argv[1])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    listener.settimeout(120)
    conn, _ = listener.accept()
    conn.settimeout(120)
    reader = conn.makefile("rb")
    good = True
    for command, reply in steps:
        if command:
            got = reader.readline().decode("latin-1").rstrip("\r\n")
            print(got, flush=True)
            if got != command:
                good = False
                conn.sendall(b"500 unexpected\r\n")
                continue
        conn.sendall("".join(r + "\r\n" for r in reply).encode("latin-1"))
    conn.close()
    sys.exit(0 if good else 1)


main()
