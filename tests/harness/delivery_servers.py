"""Loopback FTP and SMTP servers for the delivery tests, in one process.

    delivery_servers.py DIR USER PASSWORD

FTP accounts (homes under DIR):
  USER / PASSWORD            the build's upload account; may write; home DIR/ftp
  stranger / "right"         the tests log in with another password
  reader   / "reader"        may only read, so STOR is refused
  liar     / "liar"          may write, but SIZE answers 1 byte for any file
Passive mode (PASV, EPSV) is refused: uploads succeed in active mode only.
Every mail received is written whole to DIR/mail/<n>.eml, after two lines
"X-Envelope-From:" and "X-Envelope-To:" saying what the client sent.
Beside them a port that accepts connections and never answers (silent).
The ports go to DIR/ports as "name=port" lines, written once all listen.
"""
import asyncio
import os
import socket
import sys
import threading

from aiosmtpd.smtp import SMTP
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

HOST = "127.0.0.1"


def write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as output:
        output.write(data)
    os.replace(temporary, path)


class ActiveOnlyHandler(FTPHandler):
    def ftp_PASV(self, line):
        self.respond("502 Passive mode is refused here.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode is refused here.")

    def ftp_SIZE(self, path):
        if self.username == "liar":
            self.respond("213 1")
        else:
            FTPHandler.ftp_SIZE(self, path)


def ftp_server(root, user, password):
    homes = {name: os.path.join(root, name) for name in ("ftp", "ftp-stranger", "ftp-reader", "ftp-liar")}
    for home in homes.values():
        os.makedirs(home, exist_ok=True)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, homes["ftp"], perm="elradfmwMT")
    authorizer.add_user("stranger", "right", homes["ftp-stranger"], perm="elradfmwMT")
    authorizer.add_user("reader", "reader", homes["ftp-reader"], perm="elr")
    authorizer.add_user("liar", "liar", homes["ftp-liar"], perm="elradfmwMT")
    handler = ActiveOnlyHandler
    handler.authorizer = authorizer
    # Wrong passwords are answered at once: the tests wait for the reply, not for a penalty.
    handler.auth_failed_timeout = 0
    return FTPServer((HOST, 0), handler)


class MailFolder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        os.makedirs(folder, exist_ok=True)

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        head = "X-Envelope-From: %s\r\nX-Envelope-To: %s\r\n" % (envelope.mail_from, ",".join(envelope.rcpt_tos))
        write_atomically(os.path.join(self.folder, "%d-%d.eml" % (os.getpid(), self.count)),
                         head.encode() + envelope.original_content)
        return "250 OK"


def main():
    root = os.path.abspath(sys.argv[1])
    ftp = ftp_server(root, sys.argv[2], sys.argv[3])
    threading.Thread(target=ftp.serve_forever, daemon=True).start()

    # Listens, never accepts: connections stand and no greeting ever comes.
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind((HOST, 0))
    silent.listen(16)

    loop = asyncio.new_event_loop()
    mail = MailFolder(os.path.join(root, "mail"))
    smtp = loop.run_until_complete(
        loop.create_server(lambda: SMTP(mail, hostname="mail.test", decode_data=False), HOST, 0))

    ports = {"ftp": ftp.address[1], "smtp": smtp.sockets[0].getsockname()[1], "silent": silent.getsockname()[1]}
    write_atomically(os.path.join(root, "ports"), "".join("%s=%d\n" % item for item in ports.items()).encode())
    loop.run_forever()


if __name__ == "__main__":
    main()
