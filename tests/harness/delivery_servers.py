"""Loopback FTP and SMTP servers for the delivery tests, in one process.

    delivery_servers.py DIR USER PASSWORD

FTP accounts (homes under DIR):
  USER / PASSWORD            the build's upload account; may write; home DIR/ftp
  stranger / "right"         the tests log in with another password
  reader   / "reader"        may only read, so STOR is refused
  liar     / "liar"          may write, but SIZE answers 1 byte for any file
  wordy    / "wordy"         may write; SIZE answers "213 <size> bytes  "
  nosize   / "nosize"        may write; SIZE is not supported (502)
Passive mode (PASV, EPSV) is refused: uploads succeed in active mode only.
A second FTP server (stalling) answers STOR with 150 before it connects to
the data port, then, by the user name (any password):
  late     connects a second later, takes the upload, 226; SIZE as stored
  nat      gives up after 25 s with 425, as a server behind NAT does
  mute     says nothing more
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
        elif self.username == "nosize":
            self.respond("502 SIZE is not supported here.")
        elif self.username == "wordy":
            self.respond("213 %d bytes  " % self.fs.getsize(path))
        else:
            FTPHandler.ftp_SIZE(self, path)


def ftp_server(root, user, password):
    homes = {name: os.path.join(root, name)
             for name in ("ftp", "ftp-stranger", "ftp-reader", "ftp-liar", "ftp-wordy", "ftp-nosize")}
    for home in homes.values():
        os.makedirs(home, exist_ok=True)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, homes["ftp"], perm="elradfmwMT")
    authorizer.add_user("stranger", "right", homes["ftp-stranger"], perm="elradfmwMT")
    authorizer.add_user("reader", "reader", homes["ftp-reader"], perm="elr")
    authorizer.add_user("liar", "liar", homes["ftp-liar"], perm="elradfmwMT")
    authorizer.add_user("wordy", "wordy", homes["ftp-wordy"], perm="elradfmwMT")
    authorizer.add_user("nosize", "nosize", homes["ftp-nosize"], perm="elradfmwMT")
    handler = ActiveOnlyHandler
    handler.authorizer = authorizer
    # Wrong passwords are answered at once: the tests wait for the reply, not for a penalty.
    handler.auth_failed_timeout = 0
    return FTPServer((HOST, 0), handler)


def data_address(command, argument):
    """The client's data port from EPRT |1|host|port| or PORT h1,h2,h3,h4,p1,p2."""
    if command == "EPRT":
        parts = argument.split(argument[0])
        return parts[2], int(parts[3])
    numbers = [int(n) for n in argument.split(",")]
    return ".".join(map(str, numbers[:4])), numbers[4] * 256 + numbers[5]


async def stalling_session(reader, writer):
    async def say(line):
        writer.write((line + "\r\n").encode())
        await writer.drain()

    behaviour, address, stored = "", None, 0
    await say("220 Stalling FTP server ready.")
    try:
        while True:
            line = (await reader.readline()).decode(errors="replace").strip()
            if not line:
                return
            command, _, argument = line.partition(" ")
            command = command.upper()
            if command == "USER":
                behaviour = argument
                await say("331 Password, please.")
            elif command == "PASS":
                await say("230 Logged in.")
            elif command == "PWD":
                await say('257 "/" is the current folder.')
            elif command in ("CWD", "TYPE"):
                await say("200 OK.")
            elif command in ("EPRT", "PORT"):
                address = data_address(command, argument)
                await say("200 Data port noted; no connection yet.")
            elif command == "STOR":
                await say("150 Opening data connection.")
                if behaviour == "late":
                    await asyncio.sleep(1)
                    data_reader, data_writer = await asyncio.open_connection(*address)
                    stored = len(await data_reader.read())
                    data_writer.close()
                    await say("226 Transfer complete.")
                elif behaviour == "nat":
                    await asyncio.sleep(25)
                    await say("425 Cannot open data connection.")
                else:
                    await asyncio.Event().wait()
            elif command == "SIZE":
                await say("213 %d" % stored)
            elif command == "QUIT":
                await say("221 Goodbye.")
                return
            else:
                await say("502 Not here.")
    finally:
        writer.close()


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

    stalling = loop.run_until_complete(asyncio.start_server(stalling_session, HOST, 0))

    ports = {"ftp": ftp.address[1], "smtp": smtp.sockets[0].getsockname()[1], "silent": silent.getsockname()[1],
             "stalling": stalling.sockets[0].getsockname()[1]}
    write_atomically(os.path.join(root, "ports"), "".join("%s=%d\n" % item for item in ports.items()).encode())
    loop.run_forever()


if __name__ == "__main__":
    main()
