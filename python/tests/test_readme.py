"""The README's Python section shows what the package prints: its interactive sessions run as
doctests, and its Dask program prints what the README says it prints."""

import doctest
import os
import re
import subprocess
import sys
import textwrap

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def python_section():
    text = open(README, encoding="utf-8").read()
    start = text.index("\n## Python\n")
    end = text.index("\n## ", start + 1)
    return text[start:end]


def indented_blocks(section):
    """The section's code blocks: runs of lines indented by four blanks (or empty)."""
    blocks, current = [], []
    for line in section.split("\n"):
        if line.startswith("    ") or (current and line == ""):
            current.append(line)
        elif current:
            blocks.append(textwrap.dedent("\n".join(current)).strip("\n") + "\n")
            current = []
    if current:
        blocks.append(textwrap.dedent("\n".join(current)).strip("\n") + "\n")
    return blocks


def test_the_interactive_sessions_print_what_the_readme_shows():
    sessions = [block for block in indented_blocks(python_section()) if block.startswith(">>>")]
    assert len(sessions) == 2
    for session in sessions:
        test = doctest.DocTestParser().get_doctest(session, {}, "README", README, 0)
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
        runner.run(test)
        assert runner.failures == 0, session


def test_the_dask_program_prints_what_the_readme_shows(tmp_path):
    blocks = indented_blocks(python_section())
    program = next(block for block in blocks if "LocalCluster(" in block)
    printed = blocks[blocks.index(program) + 1]
    script = tmp_path / "wave_on_dask.py"
    script.write_text(program)
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=240, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == printed
    assert re.search(r"equal to the local call: True", done.stdout)
