#!/usr/bin/env python3
"""README.md's map of the source tree ("Where things live") against the tree itself.

Every folder of the table's first column is a folder of the tree, and every top-level folder of
the tree (but the hidden ones) stands in that column. Every path that the section names in
backquotes is there: from the top of the tree, or from one of its row's folders (a file name
alone, `program_run.h`, is looked up in them too); a path under share/, lib/ or bin/ is where an
install puts things, and `<kalk/kalk.h>` is a header of include/. Every name (`kalk_eval`,
`kalk::ExprEval`, `ArgumentValue`, `kalk_*_test`) is a word of the sources or of the build
files, so that a module, a target or a function renamed or moved shows here.

    usage: check_readme_map.py SOURCE_DIR
"""
import fnmatch
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".py", ".sh", ".txt", ".cmake", ".in", ".bash")
INSTALL_FOLDERS = ("share/", "lib/", "bin/")
NAME = re.compile(r"[A-Za-z_*][A-Za-z0-9_*]*(::[A-Za-z_*][A-Za-z0-9_*]*)*(::)?")
LIBRARY = re.compile(r"lib\w+\.(a|so(\.\d+)*)")


def tree_files(root):
    """The files of the tree, relative to root: git's list in a checkout, else the folder's files
    but the build folders'."""
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True, check=True).stdout
        files = [name for name in listed.decode().split("\0") if name]
        if files:
            return files
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith((".", "build"))]
        files += [os.path.relpath(os.path.join(folder, name), root) for name in names]
    return files


def section(readme, title):
    lines = readme.splitlines()
    start = lines.index(f"## {title}") + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def quoted(text):
    return re.findall(r"`([^`]+)`", text)


def main(root):
    readme = open(os.path.join(root, "README.md"), encoding="utf-8").read()
    files = tree_files(root)
    folders = {os.path.dirname(f) + "/" for f in files}
    folders |= {"/".join(f.split("/")[:i]) + "/" for f in files for i in range(1, f.count("/") + 1)}
    words = set()
    for f in files:
        if f.endswith(SOURCE_SUFFIXES) or os.path.basename(f) == "Makefile":
            try:
                words |= set(re.findall(r"\w+", open(os.path.join(root, f), encoding="utf-8").read()))
            except (OSError, UnicodeDecodeError):
                pass

    def exists(path):
        path = path.rstrip("/")
        return any(fnmatch.fnmatchcase(f, path) for f in files) or any(
            fnmatch.fnmatchcase(folder, path + "/") for folder in folders)

    def known_name(name):
        parts = [p for p in name.split("::") if p]
        if not parts:
            return True
        pattern = re.compile("^" + parts[-1].replace("*", r"\w*") + (r"\w+" if name.endswith("_") else "") + "$")
        return any(pattern.match(w) for w in words)

    faults = []
    mapped = set()
    for line in section(readme, "Where things live"):
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else [line]
        if line.startswith("|") and (set(line) <= set("|- ") or cells[0] == "folder"):
            continue
        row_folders = []
        if line.startswith("|"):
            for folder in quoted(cells[0]):
                mapped.add(folder.split("/")[0])
                row_folders.append(folder)
                if not folder.endswith("/") or folder not in folders:
                    faults.append(f"the map's folder `{folder}` is no folder of the tree")
        for token in quoted(" | ".join(cells[1:] if line.startswith("|") else cells)):
            if token.startswith("<") and token.endswith(">"):
                if not exists("include/" + token[1:-1]):
                    faults.append(f"`{token}` is no header of include/")
            elif LIBRARY.fullmatch(token):
                continue
            elif "/" in token or token.endswith(SOURCE_SUFFIXES + (".1",)):
                if token.startswith(INSTALL_FOLDERS):
                    continue
                if not any(exists(base + token) for base in [""] + row_folders):
                    where = " or in " + ", ".join(row_folders) if row_folders else ""
                    faults.append(f"`{token}` is not in the tree{where}")
            elif NAME.fullmatch(token) and not known_name(token):
                faults.append(f"`{token}` is no name of the sources or the build files")

    top = sorted({f.split("/")[0] for f in files if "/" in f and not f.startswith(".")})
    for folder in top:
        if folder not in mapped:
            faults.append(f"the tree's folder {folder}/ is not in the map")

    for fault in faults:
        print(f"README.md, Where things live: {fault}")
    if not faults:
        print(f"README.md's map names {len(mapped)} top-level folders and only what the tree holds")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
