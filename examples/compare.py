"""What make examples compares: the lines an example prints against what kalk --json gives.

check.sh runs its comparisons with this folder on PYTHONPATH."""
import json
import subprocess
import sys


def kalk_json(kalk, lines):
    """The objects that kalk --json gives for the lines, run in one session in their order."""
    run = subprocess.run([kalk, "--json"], input="".join(line + "\n" for line in lines), capture_output=True,
                         text=True)
    objects = [json.loads(line) for line in run.stdout.splitlines()]
    if len(objects) != len(lines):
        sys.exit(f"examples: kalk --json gave {len(objects)} objects for {len(lines)} lines")
    return objects


def example_line(o, text=None):
    """The line that an example prints for kalk's object o, for o's input or for text:
    TEXT<tab>VALUE<tab>BITS, or TEXT<tab>error CODE at POSITION: MESSAGE."""
    text = o["input"] if text is None else text
    if "error" in o:
        return f'{text}\terror {o["error"]["code"]} at {o["error"]["pos"]}: {o["message"]}'
    return f'{text}\t{o["value"]}\t{o["bits"]}'


def agrees(path, got, expected, against="kalk --json"):
    """Whether the lines got, printed into path, are the lines expected; else says where not."""
    if got == expected:
        return True
    print(f"examples: {path} differs from {against}:", file=sys.stderr)
    for g, e in zip(got, expected):
        if g != e:
            print(f"  example:  {g}\n  expected: {e}", file=sys.stderr)
    if len(got) != len(expected):
        print(f"  {len(got)} lines against {len(expected)}", file=sys.stderr)
    return False
