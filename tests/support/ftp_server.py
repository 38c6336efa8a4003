"""An FTP server for the tests, on 127.0.0.1 only.

Usage: ftp_server.py ROOT USER PASSWORD
Serves ROOT to USER with PASSWORD (read and write) on a free port, prints the port on
its first line, and ends when its standard input closes (the test ended) or when it is
killed. A refused login is answered at once.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def end_with_stdin():
    sys.stdin.read()
    os._exit(0)


def main():
    root, user, password = sys.argv[1:4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    threading.Thread(target=end_with_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
