#!/usr/bin/env python3
"""sc5view's manual page against the program: its ENVIRONMENT section names
every environment variable the program's code reads (getenv and
secure_getenv in host/, convert/ and tools/sc5view/), and no other; the
page as the build configures it for installing carries the header's
version and no placeholder left unsubstituted.

    manual_environment.py SOURCE_DIR CONFIGURED_PAGE
"""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1])
configured = pathlib.Path(sys.argv[2]).read_text(encoding="utf-8")
page = (source / "doc" / "sc5view.1").read_text(encoding="utf-8")

read = set()
for folder in ("host", "convert", "tools/sc5view"):
    for path in (source / folder).rglob("*"):
        if path.suffix in (".cpp", ".h"):
            read |= set(re.findall(r'\b(?:secure_)?getenv\("([A-Z_0-9]+)"\)', path.read_text(encoding="utf-8")))

section = page[page.index(".SH ENVIRONMENT\n"):]
section = section[:section.index("\n.SH ", 1)]
listed = set(re.findall(r"^\.TP\n\.B ([A-Z_0-9]+)$", section, re.M))

failed = False
if read != listed:
    print("read by the program, not in ENVIRONMENT:", sorted(read - listed))
    print("in ENVIRONMENT, not read by the program:", sorted(listed - read))
    failed = True
version = re.search(r'#define SC5FILTER_VERSION_STRING "(.*)"',
                    (source / "include" / "sc5filter.h").read_text(encoding="utf-8"))[1]
title = configured.splitlines()[0]
if f'"sc5filter {version}"' not in title:
    print(f"the configured page's title does not carry version {version}: {title}")
    failed = True
left = re.findall(r"@[A-Za-z_]+@", configured)
if left:
    print("placeholders left in the configured page:", sorted(set(left)))
    failed = True
if failed:
    sys.exit(1)
print(f"ENVIRONMENT lists the {len(read)} variables sc5view reads; the page is sc5filter {version}")
