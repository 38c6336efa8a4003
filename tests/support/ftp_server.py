"""An FTP server for the tests, on 127.0.0.1 only.

Usage: ftp_server.py ROOT USER PASSWORD [--tls CERT_AND_KEY_PEM] [--log FILE] [--stor-limit BYTES]
Serves ROOT to USER with PASSWORD (read and write) on a free port, prints the port on
its first line, and ends when its standard input closes (the test ended) or when it is
killed. A refused login is answered at once.
With --tls the server offers explicit TLS (AUTH TLS) with the certificate and key of the
PEM file, and refuses USER and PASS on a control connection that is not encrypted yet.
With --log each command received is appended to FILE as one line: the command word and
"secure" or "clear", how the control connection was at that moment (never an argument,
so no password is written).
With --stor-limit an upload that goes past BYTES is cut off as a server that loses the
data connection does it: the data connection is closed, the reply is "426", and what
arrived stays in the file.
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.log import logger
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


def limited_dtp(base, limit):
    """A data handler class that cuts an upload off once it goes past `limit` bytes."""

    class Limited(base):
        def handle_read(self):
            super().handle_read()
            if self.receive and self.tot_bytes_received > limit and not self._closed:
                self._resp = ("426 Failure reading network stream.", logger.debug)
                self.close()

    return Limited


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("--tls")
    parser.add_argument("--log")
    parser.add_argument("--stor-limit", type=int)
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
    if args.stor_limit is not None:
        handler.dtp_handler = limited_dtp(getattr(handler, "dtp_handler", DTPHandler), args.stor_limit)
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    threading.Thread(target=end_with_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
