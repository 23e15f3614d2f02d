"""Fails when a sample that the docs quote no longer has the kinds of line, in the same order,
that the tools print today (docs/samples.sh --quick, afresh), in docs/samples/ or in a block of
README.md or docs/*.md; numbers and quoted values may differ. Every sample must be quoted.

A line that is a measurement (what the device did, what storage kept, the storage traffic, a
warning) is there on one machine or run and not on the next, so its presence is never held:
only its place, after the same kind of line, where both samples have it."""
import pathlib, re, subprocess, sys, tempfile

source, build = map(pathlib.Path, sys.argv[1:3])

# What this machine's storage did, one rule for all of it: the lines that say so, and in the
# JSON the contents of the objects that hold it (their keys stay, null where nothing was
# measured). Standard error (a busy machine's warnings) never reaches a sample.
MEASURED = re.compile(r"[ \t]*(why:|device[:,]|storage:|warning:|Storage (kept|traffic not))")
MEASURED_JSON = re.compile(
    r'( *)"(storage|storage_devices|storage_kept|phases|control_two_readers|reason)": [\[{]$')

def kinds(text):  # [(kind, measured)]: a table's first line whole, a verdict, ...
    # A blank line that sets a measured line apart (Markdown's) goes with it.
    text = re.sub(rf"\n\n+(?={MEASURED.pattern})", "\n", text)
    seen, closing = [], None  # closing: the indent that ends the measured object we are in
    for line in text.splitlines()[1:]:  # ... any other its indent and first word; runs as one
        measured = closing is not None or bool(MEASURED.match(line))
        if closing is not None and re.match(rf"{closing}[\]}}]", line):
            closing = None
        elif closing is None and (opened := MEASURED_JSON.match(line)):
            closing = opened[1]
        # Keys stay; values go: the verdict a run happens to reach must not change a line's kind.
        words = re.sub(r'"[^"]*"(\s*:)?', lambda m: m[0] if m[1] else '""',
                       re.sub(r"\d+(\.\d+)?", "#", line)).split()
        plain = [k for k, m in seen if not m]
        if line.startswith("|") or re.match(r"\S.*?\S {2,}\S.*? {2,}\S", line):
            kind = "|" if seen and seen[-1][0][:1] == "|" else "| " + " ".join(words)
        elif plain and plain[-1] in ("0 readrace_seq", "0 readrace_nobuf"):
            kind = "verdict"
        else:
            kind = f"{len(line) - len(line.lstrip())} {(words or [''])[0]}"
        entry = (kind, measured)
        seen += [entry] if not seen or seen[-1] != entry else []
    return seen

def differ(kept, today):  # what tells the two apart, or ""
    def shape(seen):  # the lines always there, runs as one; each measured kind's places
        plain, places = [], {}
        for kind, measured in seen:
            if not measured:
                plain += [kind] if not plain or plain[-1] != kind else []
            else:
                places.setdefault(kind, set()).add(plain[-1] if plain else "")
        return plain, places
    (plain, places), (plain_today, places_today) = shape(kept), shape(today)
    if plain != plain_today:
        return f"{plain}\n  but today: {plain_today}"
    # A measured kind may be gone from some places (a reason too quick for figures) or found in
    # new ones, as what was measured differs; never both at once, which is a line that moved.
    moved = [f"{kind} after {sorted(was)}, today after {sorted(now)}"
             for kind in places.keys() & places_today.keys()
             for was, now in [(places[kind], places_today[kind])]
             if not (was <= now or now <= was)]
    return "; ".join(sorted(moved))

# The rule against itself: a value, a measured block or line there or not is the same kind; a
# line out of its place, or a measured line moved to another, is not.
same = ['x\n  "verdict": "Serial",', 'x\n  "verdict": "Parallel",',
        'x\n "storage_kept": {\n  "a": 1\n },\n "reason": {\n  "b": {\n  }\n }',
        'x\n "storage_kept": null,\n "reason": null',
        "x\nreadrace_seq\n  two readers\n  why: a\n  10 rounds\n  warning: b\n  device, c",
        "x\nreadrace_seq\n  no clear answer\n  10 rounds"]
assert not differ(kinds(same[0]), kinds(same[1])) and not differ(kinds(same[2]), kinds(same[3]))
assert not differ(kinds(same[4]), kinds(same[5]))
assert differ(kinds(same[4]), kinds("x\nreadrace_seq\n  two\n  10 rounds\n  why: a"))
assert differ(kinds(same[5]), kinds("x\nreadrace_seq\n  no clear answer\n  control: a\n  10 rounds"))
assert differ(kinds(same[2]), kinds('x\n "storage_kept": null,\n "reason": null,\n  "b": {'))
blocks = 'x\n "phases": {\n  "b": %s\n },\n "reason": {\n  "b": %s\n }'
full, none = "{\n  }", "null"
assert not differ(kinds(blocks % (full, full)), kinds(blocks % (full, none)))
assert differ(kinds(blocks % (full, none)), kinds(blocks % (none, full)))
assert not differ(kinds("x\n| a |\n|---|\n\nStorage kept what it served: y\n"), kinds("x\n| a |\n|---|"))

quoted = [(str(doc.relative_to(source)), m[1], re.sub(r"^```\n|```\n$", "", m[2]))
          for doc in [source / "README.md", *sorted((source / "docs").glob("*.md"))]
          for m in re.finditer(r"<!-- sample: (\S+) -->\n(.*?)<!-- /sample -->",
                               doc.read_text(), re.S)]
failures = []
with tempfile.TemporaryDirectory(dir=build) as fresh:
    subprocess.run(["bash", source / "docs/samples.sh", "--quick", build, fresh], check=True)
    for sample in sorted(s for s in pathlib.Path(fresh).iterdir() if s.suffix != ".svg"):
        kept, today = source / "docs/samples" / sample.name, kinds(sample.read_text())
        copies = [(doc, text) for doc, name, text in quoted if name == sample.name] + [
            ("docs/samples", kept.read_text() if kept.exists() else "")]
        failures += [f"{doc}: {sample.name}: {why}" for doc, text in copies
                     if (why := differ(kinds(text), today))]
        failures += [f"{sample.name}: quoted nowhere in the docs"] * (len(copies) == 1)
sys.exit("\n".join(failures) or None)
