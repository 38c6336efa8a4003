"""An FTP server for the tests, on 127.0.0.1 only.

Usage: ftp_server.py ROOT USER PASSWORD [--tls CERT_AND_KEY_PEM] [--log FILE]
Serves ROOT to USER with PASSWORD (read and write) on a free port, prints the port on
its first line, and ends when its standard input closes (the test ended) or when it is
killed. A refused login is answered at once.
With --tls the server offers explicit TLS (AUTH TLS) with the certificate and key of the
PEM file, and refuses USER and PASS on a control connection that is not encrypted yet.
With --log each command received is appended to FILE as one line: the command word and
"secure" or "clear", how the control connection was at that moment (never an argument,
so no password is written).
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def end_with_stdin():
    sys.stdin.read()
    os._exit(0)


def logging_handler(base, log_file):
    """A handler class that logs each command word before it is handled."""

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if log_file:
                secure = getattr(self, "_ssl_established", False)
                with open(log_file, "a") as out:
                    out.write("%s %s\n" % (cmd, "secure" if secure else "clear"))
            return super().pre_process_command(line, cmd, arg)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("--tls")
    parser.add_argument("--log")
    args = parser.parse_args()
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class DataHandler(TLS_DTPHandler):
            # libcurl starts the TLS handshake of a passive data connection as soon as
            # it connects, before the transfer command; pyftpdlib takes data on a data
            # connection that awaits no transfer for a disconnect, unless told that
            # the handshake is still going on.
            def readable(self):
                return self._ssl_accepting or super().readable()

        handler = logging_handler(TLS_FTPHandler, args.log)
        handler.dtp_handler = DataHandler
        handler.certfile = args.tls
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        handler = logging_handler(FTPHandler, args.log)
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    threading.Thread(target=end_with_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
