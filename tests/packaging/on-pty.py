#!/usr/bin/env python3
"""Runs a command on a new pseudo-terminal, as a board runs a door: the
terminal is its standard input, output and error, and its controlling
terminal. Prints what the terminal showed, then a last line "seconds S"
(from the start) and "status N". With --key-after TEXT, a key is typed once
TEXT has appeared, and the seconds are counted from then.

Usage: on-pty.py [--key-after TEXT] COMMAND...
"""
import os
import pty
import select
import sys
import time

LIMIT = 60  # seconds; a run that takes longer is killed


def main():
    args = sys.argv[1:]
    key_after = None
    if args[:1] == ["--key-after"]:
        key_after, args = args[1].encode(), args[2:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(args[0], args)
    shown = b""
    start = time.monotonic()
    while time.monotonic() - start < LIMIT:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                break
            if not data:
                break
            shown += data
            if key_after is not None and key_after in shown:
                os.write(fd, b"x")
                start = time.monotonic()
                key_after = None
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    seconds = time.monotonic() - start
    sys.stdout.write(shown.decode("latin-1").replace("\r\n", "\n"))
    print(f"\nseconds {seconds:.2f}")
    print(f"status {os.waitstatus_to_exitcode(status)}")


if __name__ == "__main__":
    main()
