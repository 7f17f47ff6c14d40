#!/usr/bin/python3
"""Checks the package's copyright file with Debian's own reader of the machine-readable format
(python3-debian): it parses strictly, every installed file falls under a paragraph, and that
paragraph grants what LICENSE at the root grants, to the same holders.

    check_copyright.py COPYRIGHT LICENSE ROOT

ROOT is the unpacked package; its files are named from there, as usr/bin/veltrane.
"""

import os
import re
import sys

from debian.copyright import Copyright, Error

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def words(text):
    return " ".join(text.split())


def main(copyright_path, license_path, root):
    try:
        with open(copyright_path, encoding="utf-8") as f:
            copyright = Copyright(f, strict=True)
    except (Error, ValueError) as e:
        print(f"{copyright_path}: not in the machine-readable format: {e}", file=sys.stderr)
        return 1
    with open(license_path, encoding="utf-8") as f:
        license_text = f.read()

    faults = []
    if copyright.header.format != FORMAT:
        faults.append(f"Format is {copyright.header.format!r}, not {FORMAT!r}")

    notice = re.search(r"^Copyright \(c\) (.+)$", license_text, re.MULTILINE)
    grant = license_text[license_text.find("Permission") :]
    if not notice or not grant:
        faults.append(f"{license_path} has no copyright notice or no grant")

    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), root)
            paragraph = copyright.find_files_paragraph(path)
            if paragraph is None:
                faults.append(f"{path}: under no Files paragraph")
                continue
            if paragraph.license.synopsis != "Expat":
                faults.append(f"{path}: licence {paragraph.license.synopsis!r}, not Expat")
            if notice and words(paragraph.copyright) != words(notice.group(1)):
                faults.append(f"{path}: copyright {paragraph.copyright!r}, LICENSE has "
                              f"{notice.group(1)!r}")
            if grant and words(paragraph.license.text) != words(grant):
                faults.append(f"{path}: the licence text is not the one in {license_path}")

    for fault in sorted(set(faults)):
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
