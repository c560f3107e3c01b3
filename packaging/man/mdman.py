#!/usr/bin/python3
"""Turns the man pages' Markdown sources into roff (man macros).

The sources use a small part of Markdown, and only that is understood:

    # NAME(SECTION) -- one-line summary
    ## SECTION HEADING
    a paragraph, with **bold**, *italic* and `literal` words
    * a list item
    `term`
    :   its description (a definition list entry)
        an indented block, shown as it stands (four blanks)

usage: mdman.py SOURCE.md OUTPUT DATE VERSION
"""
import re
import sys


def escape(text):
    """Roff escapes for running text; a '-' is a minus sign in a literal."""
    text = text.replace("\\", "\\e")
    return text


def inline(text):
    out = []
    pos = 0
    pattern = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*")
    for match in pattern.finditer(text):
        out.append(escape(text[pos:match.start()]))
        literal, bold, italic = match.groups()
        if literal is not None:
            out.append("\\fB" + escape(literal).replace("-", "\\-") + "\\fR")
        elif bold is not None:
            out.append("\\fB" + escape(bold) + "\\fR")
        else:
            out.append("\\fI" + escape(italic) + "\\fR")
        pos = match.end()
    out.append(escape(text[pos:]))
    return "".join(out)


def line_safe(text):
    """A line of roff must not start with a control character."""
    if text.startswith((".", "'")):
        return "\\&" + text
    return text


def convert(source, date, version):
    lines = source.splitlines()
    title = re.match(r"^# (\S+)\((\d)\) -- (.+)$", lines[0])
    if not title:
        raise SystemExit("mdman: the first line must be '# NAME(SECTION) -- summary'")
    name, section, summary = title.groups()
    out = ['.TH "%s" "%s" "%s" "Ampwarden %s" "Ampwarden"' % (name.upper(), section, date, version),
           ".SH NAME", "%s \\- %s" % (escape(name), escape(summary))]
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            out.append(line_safe(inline(" ".join(paragraph))))
            paragraph.clear()

    i = 1
    while i < len(lines):
        line = lines[i]
        if line.startswith("## "):
            flush()
            out.append(".SH " + line[3:].strip().upper())
        elif line.startswith("    "):
            flush()
            out.append(".PP")
            out.append(".RS 4")
            out.append(".nf")
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                if lines[i].strip():
                    out.append(line_safe(escape(lines[i][4:]).replace("-", "\\-")))
                else:
                    out.append("")
                i += 1
            while out[-1] == "":
                out.pop()
            out.append(".fi")
            out.append(".RE")
            continue
        elif line.startswith("* "):
            flush()
            item = [line[2:].strip()]
            while i + 1 < len(lines) and lines[i + 1].startswith("  ") and lines[i + 1].strip():
                i += 1
                item.append(lines[i].strip())
            out.append('.IP "\\(bu" 2')
            out.append(line_safe(inline(" ".join(item))))
        elif i + 1 < len(lines) and lines[i + 1].startswith(":   ") and line.strip():
            flush()
            out.append(".TP")
            out.append(line_safe(inline(line.strip())))
            i += 1
            text = [lines[i][4:].strip()]
            while i + 1 < len(lines) and lines[i + 1].startswith("    ") and lines[i + 1].strip():
                i += 1
                text.append(lines[i].strip())
            out.append(line_safe(inline(" ".join(text))))
        elif not line.strip():
            flush()
        else:
            paragraph.append(line.strip())
        i += 1
    flush()
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 5:
        raise SystemExit("usage: mdman.py SOURCE.md OUTPUT DATE VERSION")
    with open(sys.argv[1], encoding="utf-8") as source:
        text = convert(source.read(), sys.argv[3], sys.argv[4])
    with open(sys.argv[2], "w", encoding="utf-8") as output:
        output.write(text)


if __name__ == "__main__":
    main()
