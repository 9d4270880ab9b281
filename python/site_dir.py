"""Prints where the package kalk goes under an install prefix (the argument), relative to it:
where this interpreter looks for packages under that prefix."""

import sys
import sysconfig

prefix = sys.argv[1].rstrip("/") or "/"
if "deb_system" in sysconfig.get_scheme_names():
    # Debian's interpreter: its own packages under /usr, the local ones under other prefixes
    if prefix == "/usr":
        print("lib/python3/dist-packages")
    else:
        print("lib/python%d.%d/dist-packages" % sys.version_info[:2])
else:
    place = sysconfig.get_path("platlib", "posix_prefix", vars={"base": "", "platbase": ""})
    print(place.lstrip("/"))
