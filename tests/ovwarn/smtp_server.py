"""A real SMTP server for the e-mail sender's tests, on 127.0.0.1.

Prints its port on the first line of standard output, then serves until it
is stopped. Each delivered message is parsed with Python's email package and
written to OUT/<n>.txt (written whole, then renamed), one field a line:
"name<TAB>hex of the UTF-8 value".

Options: --tls CERT KEY (offer STARTTLS and require it), --auth USER PASS
(require AUTH, checked against these), --refuse PREFIX (answer 550 to a
receiver starting with PREFIX), --stall (take the session up to the end of
the message's data, then never answer again, QUIT included; "stalled" is
written to OUT/stalled when the data has come), --port N (listen on port N
rather than one the system picks).
"""
import argparse
import asyncio
import email
import email.policy
import email.utils
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def record(out, fields):
    n = len([f for f in os.listdir(out) if f.endswith(".txt")]) + 1
    tmp = os.path.join(out, "%d.tmp" % n)
    with open(tmp, "w") as f:
        for name, value in fields:
            f.write("%s\t%s\n" % (name, value.encode("utf-8").hex()))
    os.rename(tmp, os.path.join(out, "%d.txt" % n))


class Handler:
    def __init__(self, out, refuse, stall):
        self.out = out
        self.refuse = refuse
        self.stall = stall

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse and address.startswith(self.refuse):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.stall:
            with open(os.path.join(self.out, "stalled"), "w") as f:
                f.write("stalled\n")
            # The session's commands are handled in turn: none is answered
            # while this waits.
            await asyncio.Event().wait()
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        fields = [
            ("mail_from", envelope.mail_from or ""),
            ("rcpt_tos", ",".join(envelope.rcpt_tos)),
            ("tls", "1" if session.ssl is not None else "0"),
            ("login", session.auth_data.login.decode("utf-8", "replace")
             if isinstance(session.auth_data, LoginPassword) else ""),
            ("header_names", ",".join(msg.keys())),
            ("defects", str(len(msg.defects))),
        ]
        for name in ("Subject", "From", "To", "Date", "Message-ID", "MIME-Version",
                     "Content-Type", "Content-Transfer-Encoding"):
            fields.append((name, str(msg.get(name, ""))))
        try:
            email.utils.parsedate_to_datetime(msg.get("Date", ""))
            fields.append(("date_ok", "1"))
        except (TypeError, ValueError):
            fields.append(("date_ok", "0"))
        fields.append(("body", msg.get_content()))
        record(self.out, fields)
        return "250 OK delivered"


def exit_with_parent():
    """Ends the server when the test that started it ends, however it ends:
    the test holds the other end of standard input."""
    def watch():
        sys.stdin.buffer.read()
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def main():
    exit_with_parent()
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--auth", nargs=2)
    parser.add_argument("--refuse")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--stall", action="store_true")
    args = parser.parse_args()

    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and args.auth is not None
              and auth_data.login == args.auth[0].encode()
              and auth_data.password == args.auth[1].encode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    handler = Handler(args.out, args.refuse, args.stall)

    def factory():
        return SMTP(handler, hostname="localhost", tls_context=context,
                    require_starttls=context is not None,
                    authenticator=authenticator if args.auth else None,
                    auth_required=args.auth is not None,
                    auth_require_tls=context is not None)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=args.port))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
