"""A small web server for the SMS web-gateway tests, on 127.0.0.1.

Prints its port on the first line of standard output, then serves until it
is stopped. Each request is written to OUT/<n>.txt (written whole, then
renamed) before it is answered, one field a line: "name<TAB>hex of the
value": method, path, content_type, body (raw), and form.<key> for each
value of the parsed form.

Options: --status N (answer with N, default 200; 302 adds a Location),
--tls CERT KEY (serve https).
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import urllib.parse


def record(out, fields):
    n = len([f for f in os.listdir(out) if f.endswith(".txt")]) + 1
    tmp = os.path.join(out, "%d.tmp" % n)
    with open(tmp, "w") as f:
        for name, value in fields:
            f.write("%s\t%s\n" % (name, value.hex()))
    os.rename(tmp, os.path.join(out, "%d.txt" % n))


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
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--tls", nargs=2)
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            fields = [
                ("method", b"POST"),
                ("path", self.path.encode()),
                ("content_type", self.headers.get("Content-Type", "").encode()),
                ("body", body),
            ]
            form = urllib.parse.parse_qs(body.decode("ascii", "replace"),
                                         keep_blank_values=True, strict_parsing=False)
            for key, values in form.items():
                for value in values:
                    fields.append(("form." + key, value.encode("utf-8")))
            record(args.out, fields)
            self.send_response(args.status)
            if args.status == 302:
                self.send_header("Location", "/elsewhere")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
