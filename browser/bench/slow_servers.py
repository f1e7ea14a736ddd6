#!/usr/bin/env python3
"""Slow HTTP servers on 127.0.0.1 for the remote-check benchmark: every
request is answered after the same delay, as a far server would answer.

Each server listens on a port of its own (a checker keeps only a few
connections open to one server, so many servers let it work in parallel).
Once all listen, the ports are printed, one per line, then a line "ready".
Each request's path is appended to --log (one line each), so that a run can
count what a checker really asked for.

The servers stop by themselves after --lifetime seconds, on SIGTERM, or when
standard input closes; a client that sends nothing is dropped after
--read-limit seconds. With --certificate and --key they answer over TLS
(HTTPS) with that certificate.

  slow_servers.py --servers 40 --delay 0.25 --lifetime 900 --log requests.log
"""

import argparse
import asyncio
import signal
import ssl
import sys

BODY = b"<html><head><title>Remote page</title></head><body><p>A far page.</p></body></html>\n"
MAX_HEAD_BYTES = 16384


async def answer(reader, writer, delay, read_limit, log):
    try:
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), timeout=read_limit)
        if len(head) > MAX_HEAD_BYTES:
            return
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split(" ")
        log.write("%s %s\n" % (parts[0], parts[1] if len(parts) > 1 else ""))
        log.flush()
        await asyncio.sleep(delay)
        writer.write(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n"
                     b"Connection: close\r\n\r\n" % len(BODY))
        if parts[0] != "HEAD":
            writer.write(BODY)
        await asyncio.wait_for(writer.drain(), timeout=read_limit)
    except (asyncio.TimeoutError, asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
        pass
    finally:
        writer.close()


async def serve(args):
    log = open(args.log, "a") if args.log else open("/dev/null", "w")
    tls = None
    if args.certificate:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.certificate, args.key)
    servers = []
    for _ in range(args.servers):
        server = await asyncio.start_server(
            lambda r, w: answer(r, w, args.delay, args.read_limit, log), "127.0.0.1", 0,
            backlog=128, limit=MAX_HEAD_BYTES, ssl=tls)
        servers.append(server)
    for server in servers:
        print(server.sockets[0].getsockname()[1])
    print("ready", flush=True)

    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    # Standard input closing (the bench went away) stops the servers too.
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not sys.stdin.buffer.read1(4096) else None)
    try:
        await asyncio.wait_for(stop.wait(), timeout=args.lifetime)
    except asyncio.TimeoutError:
        print("slow_servers: lifetime over, stopping", file=sys.stderr)
    for server in servers:
        server.close()
    log.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--servers", type=int, default=40)
    parser.add_argument("--delay", type=float, default=0.25, help="seconds before each answer")
    parser.add_argument("--lifetime", type=float, default=900, help="seconds before the servers stop")
    parser.add_argument("--read-limit", type=float, default=10, help="seconds a client may take to send its request")
    parser.add_argument("--log", help="file that gets one line per request")
    parser.add_argument("--certificate", help="PEM certificate: the servers speak TLS (with --key)")
    parser.add_argument("--key", help="PEM private key of --certificate")
    args = parser.parse_args()
    if bool(args.certificate) != bool(args.key):
        parser.error("--certificate and --key go together")
    if not 1 <= args.servers <= 1000:
        parser.error("--servers: 1 to 1000")
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
