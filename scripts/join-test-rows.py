#!/usr/bin/env python3
"""Keeps the rows of Qt Test data tables one per line.

Every QTest::newRow(...) / QTest::addRow(...) statement that spans several
lines is joined onto one line, and each run of rows that holds such a row is
wrapped in clang-format off/on markers, since clang-format would break it
again (it always breaks between two string literals joined by <<, and at its
column limit). Runs already wrapped keep their markers; running this twice
changes nothing. Called by scripts/format.sh before clang-format.
"""
import re
import sys

ROW = re.compile(r"^(\s*)QTest::(newRow|addRow)\(")
OFF = "// clang-format off"
ON = "// clang-format on"


def statement_end(text, start):
    """The index past the ';' that ends the statement at start, whether a line
    comment sits inside it; None while the statement is not complete."""
    depth = 0
    comment = False
    i = start
    while i < len(text):
        c = text[i]
        if c in "\"'":
            i += 1
            while i < len(text) and text[i] != c:
                i += 2 if text[i] == "\\" else 1
            i += 1
            continue
        if text.startswith("//", i):
            comment = True
            i = text.find("\n", i)
            if i < 0:
                return None
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == ";" and depth == 0:
            return i + 1, comment
        i += 1
    return None


def classify(lines, path):
    """Splits the file into items: ('row', text, joined), ('filler', text)
    for blank and comment lines, ('other', text) for everything else."""
    items = []
    i = 0
    while i < len(lines):
        line = lines[i]
        match = ROW.match(line)
        if not match:
            stripped = line.strip()
            if stripped in (OFF, ON):
                items.append(("marker", line))
            elif stripped == "" or stripped.startswith("//"):
                items.append(("filler", line))
            else:
                items.append(("other", line))
            i += 1
            continue
        last = i
        text = line
        found = statement_end(text, len(match.group(1)))
        while found is None and last + 1 < len(lines):
            last += 1
            text += "\n" + lines[last]
            found = statement_end(text, len(match.group(1)))
        # A raw string literal: R" with an optional prefix, not the end of a
        # name or of a text such as "CR".
        raw = re.search(r'(?<![A-Za-z0-9_])(u8|u|U|L)?R"', text) is not None
        if found is None or text[found[0]:].strip() != "" or (found[1] or raw) and last > i:
            # Not a plain one-statement row (a comment or a raw string, whose
            # line breaks are its text, inside it): leave it.
            if last > i:
                print(f"{path}:{i + 1}: row left as it is", file=sys.stderr)
            items.extend(("other", l) for l in lines[i:last + 1])
        elif last == i:
            items.append(("row", line, False))
        else:
            parts = [lines[i].rstrip()] + [l.strip() for l in lines[i + 1:last + 1]]
            items.append(("row", " ".join(parts), True))
        i = last + 1
    return items


def rewrite(items):
    out = []
    k = 0
    while k < len(items):
        if items[k][0] != "row":
            out.append(items[k][1])
            k += 1
            continue
        # A run: rows with only blank and comment lines between them.
        end = k
        scan = k
        while scan < len(items) and items[scan][0] in ("row", "filler"):
            if items[scan][0] == "row":
                end = scan
            scan += 1
        run = items[k:end + 1]
        wrapped = k > 0 and items[k - 1][0] == "marker" and items[k - 1][1].strip() == OFF
        if any(item[0] == "row" and item[2] for item in run) and not wrapped:
            indent = ROW.match(run[0][1]).group(1)
            out.append(indent + OFF)
            out.extend(item[1] for item in run)
            out.append(indent + ON)
        else:
            out.extend(item[1] for item in run)
        k = end + 1
    # An "on" followed by an "off" with nothing but blank or comment lines
    # between them: one region.
    merged = []
    for line in out:
        if line.strip() == OFF:
            back = len(merged) - 1
            while back >= 0 and (merged[back].strip() == "" or
                                 merged[back].strip().startswith("//")) and merged[back].strip() != ON:
                back -= 1
            if back >= 0 and merged[back].strip() == ON:
                del merged[back]
                continue
        merged.append(line)
    return merged


def main(paths):
    for path in paths:
        with open(path, encoding="utf-8") as f:
            original = f.read()
        lines = original.split("\n")
        result = "\n".join(rewrite(classify(lines, path)))
        if result != original:
            with open(path, "w", encoding="utf-8") as f:
                f.write(result)


if __name__ == "__main__":
    main(sys.argv[1:])
