#!/usr/bin/env python3
"""Turns a manual page written in Markdown into a man(7) page, or lists the options it documents.

A page is written once, in the Markdown the README uses: "## NAME" or a line "**NAME**" starts a
section, a term followed by a line ": text" is a tagged paragraph, four spaces indent a literal
block, "- " starts a bullet, pipe tables become tbl tables. A line
    <!-- include ../../README.md "Working the panel" -->
takes the body of that README section (up to its next heading), so text the README already has
is not written a second time.

    markdown_to_man.py render PAGE.md OUTPUT --title NAME --section 1 --source "veltrane 1.0"
    markdown_to_man.py options PAGE.md
"""

import argparse
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^<!--\s*include\s+(\S+)\s+"([^"]+)"\s*-->\s*$')
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*$")
BOLD_HEADING = re.compile(r"^\*\*([A-Z][A-Z ]*)\*\*\s*$")
IMAGE = re.compile(r"^!\[[^\]]*\]\([^)]*\)\s*$")
TABLE_RULE = re.compile(r"^\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$")
# On an 80-column terminal a page's lines are 78 columns long, indented by 7.
TABLE_WIDTH = 70
COLUMN_GAP = 3


class PageError(Exception):
    pass


# ---- includes ------------------------------------------------------------------------------


def section_body(path, title):
    lines = path.read_text(encoding="utf-8").splitlines()
    for i, line in enumerate(lines):
        heading = HEADING.match(line)
        if heading and heading.group(2) == title:
            body = []
            for following in lines[i + 1 :]:
                if HEADING.match(following):
                    break
                body.append(following)
            return body
    raise PageError(f'{path}: no section "{title}"')


def expand_includes(path):
    """The page's lines with the sections it includes in place and its comments left out."""
    lines = []
    for line in path.read_text(encoding="utf-8").splitlines():
        include = INCLUDE.match(line)
        if include:
            lines += section_body(path.parent / include.group(1), include.group(2))
        else:
            lines.append(line)
    return without_comments(lines)


def without_comments(lines):
    text = re.sub(r"<!--.*?-->", "", "\n".join(lines), flags=re.DOTALL)
    return text.split("\n")


# ---- blocks ----------------------------------------------------------------------------------


def blocks(lines):
    """Splits the page into (kind, content) blocks."""
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip() or IMAGE.match(line):
            i += 1
        elif line.startswith("# "):
            i += 1  # the page's own title; .TH carries it
        elif HEADING.match(line):
            yield "heading", HEADING.match(line).group(2)
            i += 1
        elif BOLD_HEADING.match(line):
            yield "heading", BOLD_HEADING.match(line).group(1)
            i += 1
        elif line.startswith("    "):
            i, block = take_literal(lines, i)
            yield "literal", block
        elif line.startswith("|"):
            i, block = take_while(lines, i, lambda l: l.startswith("|"))
            yield "table", block
        elif line.startswith("- "):
            i, block = take_item(lines, i)
            yield "bullet", block
        elif i + 1 < len(lines) and lines[i + 1].startswith(": "):
            i, definition = take_item(lines, i + 1)
            yield "tagged", (line, definition)
        else:
            i, block = take_while(lines, i, starts_no_other_block)
            yield "paragraph", block


def starts_no_other_block(line):
    return bool(line.strip()) and not (
        line.startswith(("|", "- ", "    ", ": ")) or HEADING.match(line)
    )


def take_while(lines, i, keep):
    block = []
    while i < len(lines) and keep(lines[i]):
        block.append(lines[i])
        i += 1
    return i, block


def take_literal(lines, i):
    """Indented lines, blank lines between them included, trailing blank lines not."""
    block = []
    while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
        block.append(lines[i][4:])
        i += 1
    while block and not block[-1].strip():
        block.pop()
    return i, block


def take_item(lines, i):
    """A bullet or a definition: its first line and the lines that continue it."""
    block = [lines[i][2:]]
    i += 1
    while i < len(lines) and lines[i].strip() and not lines[i].startswith(("- ", ": ", "|")):
        block.append(lines[i].strip())
        i += 1
    return i, block


# ---- inline text -----------------------------------------------------------------------------


def escape(text, literal=False):
    """roff text: a backslash shows as one; a dash that starts a word (an option, a minus) is a
    minus, and in LITERAL text every dash is; characters beyond ASCII named by code point."""
    text = text.replace("\\", "\\e")
    text = text.replace("-", "\\-") if literal else re.sub(r"(?<![\w-])-|(?<=-)-", r"\\-", text)
    return "".join(c if ord(c) < 128 else f"\\[u{ord(c):04X}]" for c in text)


def inline(text):
    """`code` and **bold** in bold, links as their text; the rest escaped."""
    out = []
    for i, part in enumerate(re.split(r"`([^`]*)`", text)):
        if i % 2:
            out.append(bold(escape(part, literal=True)))
            continue
        part = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", part)
        for j, piece in enumerate(re.split(r"\*\*([^*]+)\*\*", part)):
            out.append(bold(escape(piece)) if j % 2 else escape(piece))
    return "".join(out)


def bold(text):
    return "\\fB" + text + "\\fR"


def text_line(text):
    """A line of running text: one that starts like a request is kept as text."""
    return "\\&" + text if text.startswith((".", "'")) else text


def plain(text):
    return re.sub(r"`|\*\*", "", text)


# ---- tables ----------------------------------------------------------------------------------


def table_cells(row):
    row = row.strip()
    row = row[1:] if row.startswith("|") else row
    row = row[:-1] if row.endswith("|") and not row.endswith("\\|") else row
    cells = re.split(r"(?<!\\)\|", row)
    return [c.strip().replace("\\|", "|") for c in cells]


def column_widths(rows):
    """Natural widths where the table fits; otherwise the room is shared in proportion to the
    natural widths, each column at least as wide as its longest word."""
    columns = range(len(rows[0]))
    natural = [max(len(plain(r[c])) for r in rows) for c in columns]
    room = TABLE_WIDTH - COLUMN_GAP * (len(natural) - 1)
    if sum(natural) <= room:
        return natural, False
    longest_word = [max(len(w) for r in rows for w in plain(r[c]).split() or [""]) for c in columns]
    widths = [max(longest_word[c], room * natural[c] // sum(natural)) for c in columns]
    while sum(widths) > room:
        widest = max(columns, key=lambda c: widths[c] - longest_word[c])
        if widths[widest] <= longest_word[widest]:
            raise PageError(f"table too wide: {rows[0]}")
        widths[widest] -= 1
    return widths, True


def render_table(lines):
    rows = [table_cells(l) for l in lines if not TABLE_RULE.match(l)]
    if any(len(r) != len(rows[0]) for r in rows):
        raise PageError(f"table rows of different lengths: {lines[0]}")
    if any("@" in cell for r in rows for cell in r):
        raise PageError(f"'@' separates table cells: {lines[0]}")
    widths, wrapped = column_widths(rows)
    formats = [f"lw({w}n)" if wrapped else "l" for w in widths]
    header = " ".join(f.replace("l", "lb", 1) for f in formats)
    out = [".TS", "tab(@);", header, " ".join(formats) + "."]
    for n, row in enumerate(rows):
        cells = [text_line(inline(c)) for c in row]
        out.append("@".join(f"T{{\n{c}\nT}}" if wrapped else c for c in cells))
        if n == 0:
            out.append("_")
    out.append(".TE")
    return out


# ---- the page --------------------------------------------------------------------------------


def render(lines, title, section, source):
    # Ragged lines without hyphens: the pages are full of option and file names, which must
    # read as they are typed.
    out = [f'.TH "{title.upper()}" "{section}" "" "{source}" "User Commands"', ".ad l", ".nh"]
    heading = None
    after_heading = False
    for kind, content in blocks(lines):
        if kind == "heading":
            heading = content.upper()
            out.append(f'.SH "{heading}"')
            after_heading = True
            continue
        if kind == "paragraph" and heading == "NAME":
            out.append(escape(plain(" ".join(content)), literal=True))
        elif kind == "paragraph":
            out += ([] if after_heading else [".PP"]) + [text_line(inline(l)) for l in content]
        elif kind == "literal":
            out += ([] if after_heading else [".PP"]) + [".RS 4", ".nf"]
            out += [text_line(escape(l, literal=True)) for l in content]
            out += [".fi", ".RE"]
        elif kind == "bullet":
            out += [".IP \\(bu 2"] + [text_line(inline(l)) for l in content]
        elif kind == "tagged":
            term, definition = content
            out += [".TP", text_line(inline(term))] + [text_line(inline(l)) for l in definition]
        elif kind == "table":
            out += ([] if after_heading else [".PP"]) + render_table(content)
        after_heading = False
    preprocessor = ["'\\\" t"] if ".TS" in out else []
    return "\n".join(preprocessor + out) + "\n"


def documented_options(lines):
    """The options the page's OPTIONS section describes, from its tagged paragraphs' terms."""
    options = set()
    heading = None
    for kind, content in blocks(lines):
        if kind == "heading":
            heading = content.upper()
        elif kind == "tagged" and heading == "OPTIONS":
            options.update(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", content[0]))
    return sorted(options)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    render_command = commands.add_parser("render")
    render_command.add_argument("page", type=Path)
    render_command.add_argument("output", type=Path)
    render_command.add_argument("--title", required=True)
    render_command.add_argument("--section", required=True)
    render_command.add_argument("--source", required=True)
    options_command = commands.add_parser("options")
    options_command.add_argument("page", type=Path)
    arguments = parser.parse_args()
    try:
        lines = expand_includes(arguments.page)
        if arguments.command == "render":
            page = render(lines, arguments.title, arguments.section, arguments.source)
            arguments.output.write_text(page, encoding="ascii")
        else:
            print("\n".join(documented_options(lines)))
    except PageError as error:
        sys.exit(f"{arguments.page}: {error}")


if __name__ == "__main__":
    main()
