#!/usr/bin/env python3
"""Runs one interactive kalk session on a pseudo-terminal and exits with kalk's exit status.

    usage: pty_session.py --line-editing|--plain-reading COMMAND...
           (COMMAND runs kalk, e.g. under valgrind; the option says how kalk was built)

It types lines (an assignment, an error, a help request, a line cancelled with Ctrl+C, a
history recall, and with line editing Tab completions) and waits each time for what kalk shows: its answer, then its next prompt and, with line editing,
the terminal taken out of canonical mode, since a key typed before that may be lost. It never
waits on time alone; a long guard (valgrind is slow) only ends a hang.
"""
import os
import pty
import select
import sys
import termios
import time

GUARD_SECONDS = 120


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("--line-editing", "--plain-reading"):
        print("usage: pty_session.py --line-editing|--plain-reading COMMAND...", file=sys.stderr)
        return 2
    editing = sys.argv[1] == "--line-editing"
    command = sys.argv[2:]
    pid, master = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "dumb"
        os.execvp(command[0], command)
    shown = bytearray()

    def read_until(text, start):
        deadline = time.monotonic() + GUARD_SECONDS
        while shown.find(text, start) < 0:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([master], [], [], max(left, 0))
            if not ready:
                raise TimeoutError("no %r in %r" % (text, bytes(shown[-400:])))
            try:
                chunk = os.read(master, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise EOFError("kalk ended before %r: %r" % (text, bytes(shown[-400:])))
            shown.extend(chunk)

    def await_prompt(start):
        read_until(b"> ", start)
        # kalk built with line editing edits the line outside canonical mode; without, it
        # reads in canonical mode, and there is nothing more to wait for
        if editing:
            deadline = time.monotonic() + GUARD_SECONDS
            while termios.tcgetattr(master)[3] & termios.ICANON:
                if time.monotonic() > deadline:
                    raise TimeoutError("the line editor never took the terminal")
                time.sleep(0.005)

    def type_line(keys, answer):
        start = len(shown)
        os.write(master, keys)
        read_until(answer, start)
        await_prompt(start)

    await_prompt(0)
    type_line(b"x = 2\n", b"Nova promenna X= 2")
    type_line(b"x^10\n", b"1024")
    type_line(b"1/0\n", b"Chyba 9")
    start = len(shown)
    os.write(master, b"12+")
    read_until(b"12+", start)
    type_line(b"\x03", b"\n")
    type_line(b"ans+x\n", b"1026")
    type_line(b"? sin\n", b"priklad: SIN(30) = 0.5")
    if editing:
        type_line(b"\x1b[A\x1b[A\n", b"1028")
        # Tab: the part two names share, the list of both, the one left with its bracket
        for keys, text in ((b"sq\t", b"sqr"), (b"\t", b"sqrt("), (b"t\t", b"sqrt(")):
            start = len(shown)
            os.write(master, keys)
            read_until(text, start)
        type_line(b"9)\n", b"3")
        start = len(shown)
        os.write(master, b"x\t")
        read_until(b"x", start)
        type_line(b"*2\n", b"4")
    os.write(master, b"\x04")
    try:
        while os.read(master, 4096):
            pass
    except OSError:
        pass
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
