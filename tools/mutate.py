#!/usr/bin/env python3
"""Seeds small faults into the production code, one at a time, and runs the tests.

A random sample (seeded, so a seed always draws the same faults from the same
sources) of these kinds of fault in src/ (tests excluded):

  comparison   < <= > >=  moved across the boundary or turned round
  equality     == and != swapped
  logical      && and || swapped, a ! dropped
  literal      an integer or character literal one up or one down
  arithmetic   binary + and - swapped, ++ and -- swapped
  boolean      true and false swapped

For each fault: the one source file is patched, the build in BUILD_DIR is
brought up to date, the whole ctest suite runs with a time limit, and the file
is put back as it was. The file is put back whatever happens: on an exception,
on SIGINT, SIGTERM or SIGHUP, and, after a SIGKILL or a crash, at the start of
the next run, from a journal kept in BUILD_DIR.

Outcomes: "stillborn" (does not compile), "killed" (a test failed), "timeout"
(the suite ran over its limit: the tests caught a hang), "survived". Each
survivor is then run through a few probes: the program on its examples and
on some drop files with output redirected, and in a pseudo-terminal. A
survivor whose probes differ from the unmutated program's changes what the
program writes; one whose probes do not may still do so elsewhere, or may be
equivalent. Survivors reviewed and found equivalent are listed, with the
reason, in tools/mutate_equivalent.txt; they are reported apart, never
counted as caught.

Usage: tools/mutate.py [--seed N] [--count N] [--jobs N] [--build-dir DIR]
                       [--files REGEX] [--list] [--again TSV] [--shard K/N]
The report goes to standard output and, one line per fault, to
BUILD_DIR/mutants.tsv. Exits 1 when the share caught is below --require.
"""
import argparse
import base64
import json
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---------------------------------------------------------------------------
# Finding the faults

class Mutant:
    def __init__(self, path, line, column, original, replacement, kind, line_text, occurrence, repeat=0):
        self.path = path              # relative to ROOT
        self.line = line              # 1-based
        self.column = column          # 0-based offset in the line
        self.original = original
        self.replacement = replacement
        self.kind = kind
        self.line_text = line_text
        self.occurrence = occurrence  # how many times the same token came before it on its line
        self.repeat = repeat          # how many lines of the same text came before its line

    def key(self):
        """Stable across edits elsewhere in the file: the line's text, not its number."""
        repeat = f"#{self.repeat}" if self.repeat else ""
        return f"{self.path}|{self.line_text.strip()}{repeat}|{self.occurrence}|{self.original}->{self.replacement}"

    def describe(self):
        return f"{self.path}:{self.line}: {self.kind}: '{self.original}' -> '{self.replacement}'"

    def apply(self, text):
        lines = text.split("\n")
        line = lines[self.line - 1]
        assert line[self.column:self.column + len(self.original)] == self.original, self.describe()
        lines[self.line - 1] = line[:self.column] + self.replacement + line[self.column + len(self.original):]
        return "\n".join(lines)


def production_files(pattern):
    regex = re.compile(pattern) if pattern else None
    for folder, _, names in sorted(os.walk(os.path.join(ROOT, "src"))):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")) or name.endswith("_test.cpp"):
                continue
            path = os.path.relpath(os.path.join(folder, name), ROOT)
            if regex is None or regex.search(path):
                yield path


def code_mask(text):
    """Per character: 'c' code, 'n' comment, 's' string, 'q' character literal, 'p' preprocessor."""
    mask = []
    i = 0
    n = len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c in " \t":
            mask.append("c")
            i += 1
            continue
        if at_line_start and c == "#":
            # The directive and its continuation lines.
            while i < n:
                if text[i] == "\n" and text[i - 1] != "\\":
                    break
                mask.append("p")
                i += 1
            continue
        at_line_start = False
        if c == "\n":
            mask.append("c")
            at_line_start = True
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                mask.append("n")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            mask.extend("n" * (end - i))
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            mask.extend("s" * (end - i))
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and text[i - 1] not in "uUL":
                mask.append("c")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            mask.extend(("s" if c == '"' else "q") * (j - i))
            i = j
        else:
            mask.append("c")
            i += 1
    return "".join(mask)


TOKEN = re.compile(
    r"(?P<skip><=>|<<=|>>=|<<|>>|->|::|\.\.\.)"
    r"|(?P<op><=|>=|==|!=|&&|\|\||\+\+|--|\+=|-=|<|>|!|\+|-)"
    r"|(?P<number>\b(?:0[xX][0-9a-fA-F]+|\d+)(?:[uU]?[lL]{0,2}|[lL]{1,2}[uU]?)\b(?![.\w]))"
    r"|(?P<float>\b\d+\.\d*(?:[eE][+-]?\d+)?|\.\d+)"
    r"|(?P<word>[A-Za-z_]\w*)"
)

COMPARISON = {"<": ["<=", ">="], "<=": ["<", ">"], ">": [">=", "<="], ">=": [">", "<"]}


def spaced(line, start, end):
    return start > 0 and line[start - 1] in " \t" and end < len(line) and line[end] in " \t"


def char_literal_mutants(literal):
    body = literal[1:-1]
    if len(body) == 1 and body != "\\":
        value = ord(body)
    elif re.fullmatch(r"\\x[0-9a-fA-F]{1,2}", body):
        value = int(body[2:], 16)
    else:
        return []
    out = []
    for v in (value + 1, value - 1):
        if not 0 <= v <= 255:
            continue
        ch = chr(v)
        if 0x20 <= v < 0x7F and ch not in "'\\":
            out.append(f"'{ch}'")
        else:
            out.append(f"'\\x{v:02x}'")
    return out


def number_mutants(token):
    match = re.fullmatch(r"(0[xX][0-9a-fA-F]+|\d+)(\w*)", token)
    digits, suffix = match.group(1), match.group(2)
    hexadecimal = digits.lower().startswith("0x")
    if not hexadecimal and len(digits) > 1 and digits.startswith("0"):
        return []  # octal: rare here, and easy to write wrong
    value = int(digits, 16) if hexadecimal else int(digits)
    out = []
    for v in (value + 1, value - 1):
        if v < 0:
            continue
        width = len(digits) - 2
        text = (digits[:2] + format(v, f"0{width}{'X' if digits[2:].isupper() else 'x'}") if hexadecimal
                else str(v)) + suffix
        out.append(text)
    return out


def find_mutants(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        text = f.read()
    mask = code_mask(text)
    mutants = []
    offset = 0
    lines_seen = {}
    for number, line in enumerate(text.split("\n"), start=1):
        repeat = lines_seen.get(line.strip(), 0)
        lines_seen[line.strip()] = repeat + 1
        line_mask = mask[offset:offset + len(line)]
        offset += len(line) + 1
        if "static_assert" in line:
            continue
        seen = {}

        def add(column, original, replacement, kind):
            count = seen.get((original, replacement), 0)
            seen[(original, replacement)] = count + 1
            mutants.append(Mutant(path, number, column, original, replacement, kind, line, count, repeat))

        # Character literals.
        for m in re.finditer(r"'(?:\\.[^']*|[^'\\])'", line):
            if set(line_mask[m.start():m.end()]) == {"q"}:
                for replacement in char_literal_mutants(m.group(0)):
                    add(m.start(), m.group(0), replacement, "literal")
        i = 0
        while i < len(line):
            if line_mask[i] != "c":
                i += 1
                continue
            m = TOKEN.match(line, i)
            if not m:
                i += 1
                continue
            token = m.group(0)
            if m.lastgroup == "op":
                start, end = m.start(), m.end()
                if token in COMPARISON and spaced(line, start, end):
                    for replacement in COMPARISON[token]:
                        add(start, token, replacement, "comparison")
                elif token in ("==", "!=") and spaced(line, start, end):
                    add(start, token, "!=" if token == "==" else "==", "equality")
                elif token in ("&&", "||") and spaced(line, start, end):
                    add(start, token, "||" if token == "&&" else "&&", "logical")
                elif token == "!" and end < len(line) and (line[end].isalnum() or line[end] in "_("):
                    add(start, token, "", "logical")
                elif token in ("+", "-") and spaced(line, start, end):
                    add(start, token, "-" if token == "+" else "+", "arithmetic")
                elif token in ("+=", "-=") and spaced(line, start, end):
                    add(start, token, "-=" if token == "+=" else "+=", "arithmetic")
                elif token in ("++", "--"):
                    add(start, token, "--" if token == "++" else "++", "arithmetic")
            elif m.lastgroup == "number":
                for replacement in number_mutants(token):
                    add(m.start(), token, replacement, "literal")
            elif m.lastgroup == "word" and token in ("true", "false"):
                add(m.start(), token, "false" if token == "true" else "true", "boolean")
            i = m.end()
    return mutants


# ---------------------------------------------------------------------------
# Putting the source back, whatever happens

class Interrupted(Exception):
    pass


class Patch:
    """One source file replaced by a mutant for the length of a with-block."""

    def __init__(self, journal, path, mutated):
        self.journal = journal
        self.path = os.path.join(ROOT, path)
        self.mutated = mutated

    def __enter__(self):
        with open(self.path, "rb") as f:
            self.original = f.read()
        with signals_held():
            with open(self.journal, "w") as f:
                json.dump({"path": self.path, "content": base64.b64encode(self.original).decode()}, f)
                f.flush()
                os.fsync(f.fileno())
            with open(self.path, "w", encoding="utf-8") as f:
                f.write(self.mutated)
        return self

    def __exit__(self, *exc):
        with signals_held():
            # Written anew, so its time stamp is newer than anything built from the mutant.
            with open(self.path, "wb") as f:
                f.write(self.original)
            os.remove(self.journal)
        return False


class signals_held:
    """Holds the stopping signals back while the source and the journal change."""
    SIGNALS = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}

    def __enter__(self):
        signal.pthread_sigmask(signal.SIG_BLOCK, self.SIGNALS)

    def __exit__(self, *exc):
        signal.pthread_sigmask(signal.SIG_UNBLOCK, self.SIGNALS)
        return False


def recover(journal):
    if not os.path.exists(journal):
        return
    with open(journal) as f:
        entry = json.load(f)
    with open(entry["path"], "wb") as f:
        f.write(base64.b64decode(entry["content"]))
    os.remove(journal)
    print(f"restored {os.path.relpath(entry['path'], ROOT)} left mutated by an earlier run", file=sys.stderr)


def on_signal(number, _frame):
    raise Interrupted(f"signal {number}")


# ---------------------------------------------------------------------------
# Building, testing, probing

def run(command, timeout, cwd=ROOT, **kwargs):
    """Runs in a new session; on the time limit the whole group is killed. Gives (code, output), code None on time-out."""
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True, **kwargs)
    try:
        output, _ = process.communicate(timeout=timeout)
        return process.returncode, output.decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        return None, output.decode(errors="replace")
    except BaseException:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise


def configure(build_dir):
    if os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        return
    generator = "Ninja" if shutil.which("ninja") else "Unix Makefiles"
    code, output = run(["cmake", "-S", ROOT, "-B", build_dir, "-G", generator], 600)
    if code != 0:
        sys.exit("cmake failed:\n" + output)


def build(build_dir, jobs):
    code, output = run(["cmake", "--build", build_dir, "-j", str(jobs)], 900)
    return code == 0, output


def test(build_dir, jobs, timeout):
    code, output = run(["ctest", "--test-dir", build_dir, "-j", str(jobs), "--timeout", str(timeout),
                        "--stop-on-failure"], timeout * 3)
    if code is None:
        return "timeout", []
    if code == 0:
        return "survived", []
    # Only the list of failures: the list of tests that did not run looks alike.
    listed = output.split("The following tests FAILED:", 1)[-1] if "tests FAILED:" in output else ""
    failed = re.findall(r"\d+ - (\S+) \((?!Timeout)[^)]*\)", listed)
    timed_out = re.findall(r"\d+ - (\S+) \(Timeout\)", listed)
    return ("killed" if failed or not timed_out else "timeout"), failed + timed_out


def crlf(lines):
    return "".join(line + "\r\n" for line in lines)


def drop_file(port, line5, minutes, graphics="1", first="Jane", last="Smith"):
    return crlf(["QUORVEX BBS", "SYSOP", "NAME", port, line5, "0", first, last, "Springfield", graphics, "50",
                 minutes])


def probe_nodes():
    """(name, files, arguments): the scenarios the probes run."""
    config = crlf(["DORINFO1.DEF", "DOOR.SYS", "3"])
    nodes = []
    for name in ("node1", "node2", "local"):
        folder = os.path.join(ROOT, "examples", name)
        files = {}
        for entry in sorted(os.listdir(folder)):
            if entry != "DOOR.SYS.expected":
                with open(os.path.join(folder, entry), "rb") as f:
                    files[entry] = f.read().decode("latin-1")
        nodes.append((name, files, ["doorweft.cfg"]))
    for name, drop in [
        ("seven bits", drop_file("COM1", "2400 BAUD,E,7,1", "12.34", "0")),
        ("local", drop_file("COM0", "9600 BAUD,N,8,1", "-5", "0")),
        ("fast", drop_file("COM2", "115200 BAUD,N,8,1", "166667")),
        ("overflow", drop_file("COM2", "115200 BAUD,N,8,1", "1E37")),
        ("type mismatch", drop_file("COM3", "300 BAUD,N,8,1", "30.5%")),
        ("1920", drop_file("COM1", "1920 BAUD", "0.001")),
        ("odd minutes", drop_file("COM1", " 300 BAUD,N,8,1", "&H10", "GR", "jane", "   ")),
        ("short", crlf(["QUORVEX BBS", "SYSOP", "NAME", "COM1"])),
        ("long names", drop_file("COM1", "9600", "4.26666742960611955481", "1", "A" * 90, "B" * 90)),
    ]:
        nodes.append((name, {"doorweft.cfg": config, "DORINFO1.DEF": drop}, ["doorweft.cfg"]))
    nodes.append(("usage", {}, []))
    nodes.append(("blank argument", {}, ["   "]))
    nodes.append(("missing", {}, ["missing.cfg"]))
    nodes.append(("long missing name", {}, ["x" * 75 + ".cfg"]))
    nodes.append(("missing drop file", {"doorweft.cfg": crlf(["NOWHERE\\DORINFO1.DEF", "DOOR.SYS", "1"])},
                  ["doorweft.cfg"]))
    nodes.append(("bad door.sys name", {"doorweft.cfg": crlf(["DORINFO1.DEF", "A*B.SYS", "1"]),
                                        "DORINFO1.DEF": drop_file("COM1", "9600", "30")}, ["doorweft.cfg"]))
    return nodes


def folder_state(folder):
    state = {}
    for here, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(here, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, folder)] = f.read()
    return state


def redirected_run(binary, folder, arguments):
    process = subprocess.Popen([binary] + arguments, cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = process.communicate(timeout=10)
        return [process.returncode, out, err]
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        return ["hang", out, err]


def terminal_run(binary, folder, arguments, rows=25, columns=80):
    """The program on a pseudo-terminal that answers the cursor question with row 5 and presses a key when it waits for one."""
    import fcntl
    import termios
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([binary] + arguments, cwd=folder, stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True, preexec_fn=take_terminal, env={**os.environ, "LANG": "C.UTF-8"})
    os.close(slave)
    received = b""
    answered = 0
    deadline = time.monotonic() + 10
    last_byte = time.monotonic()
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                received += chunk
                last_byte = time.monotonic()
                if received.find(b"\x1b[6n", answered) >= 0:
                    answered = len(received)
                    os.write(master, b"\x1b[5;1R")
            elif process.poll() is not None:
                break
            elif time.monotonic() - last_byte > 0.3 and not termios.tcgetattr(master)[3] & termios.ICANON:
                # Only once the program reads keys one by one: a key typed
                # earlier is echoed, and where it lands depends on the load.
                os.write(master, b"x")
                last_byte = time.monotonic()
        # The terminal's end of file can come just before the exit.
        try:
            status = process.wait(timeout=max(deadline - time.monotonic(), 0.5))
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            status = "hang"
    finally:
        os.close(master)
    return [status, received]


def probe(binary):
    results = {}
    for name, files, arguments in probe_nodes():
        for where in ("redirected", "terminal"):
            folder = tempfile.mkdtemp(prefix="doorweft-probe.")
            try:
                for relative, content in files.items():
                    with open(os.path.join(folder, relative), "wb") as f:
                        f.write(content.encode("latin-1"))
                if where == "redirected":
                    outcome = redirected_run(binary, folder, arguments)
                else:
                    outcome = terminal_run(binary, folder, arguments)
                results[f"{name} ({where})"] = (outcome, folder_state(folder))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    return results


def probe_differences(baseline, results):
    return [name for name in baseline if results.get(name) != baseline[name]]


# ---------------------------------------------------------------------------

def load_equivalents(path):
    reviewed = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line and not line.startswith("#") and "\t" in line:
                    key, reason = line.split("\t", 1)
                    reviewed[key] = reason
    return reviewed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-mutate"))
    parser.add_argument("--files", default="", help="only sources whose path matches this regular expression")
    parser.add_argument("--timeout", type=int, default=60, help="seconds for one test")
    parser.add_argument("--equivalents", default=os.path.join(ROOT, "tools", "mutate_equivalent.txt"))
    parser.add_argument("--require", type=float, default=0.0, help="least share caught, 0 to 1")
    parser.add_argument("--list", action="store_true", help="only list the sample")
    parser.add_argument("--shard", default="1/1", metavar="K/N",
                        help="only every Nth fault of the sample, from the Kth: N clones share one sample")
    parser.add_argument("--again", metavar="TSV",
                        help="instead of a sample, the faults that survived in this mutants.tsv of an earlier run")
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build_dir)
    os.makedirs(build_dir, exist_ok=True)
    journal = os.path.join(build_dir, "mutate-journal.json")
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, on_signal)
    recover(journal)

    everything = [m for path in production_files(args.files) for m in find_mutants(path)]
    if args.again:
        wanted = set()
        with open(args.again, encoding="utf-8") as f:
            for row in f:
                fields = row.rstrip("\n").split("\t")
                if fields[0] in ("survived", "equivalent"):
                    wanted.add(fields[-1])
                    wanted.add(tuple(fields[2:6]))
        sample = [m for m in everything
                  if m.key() in wanted or (m.path, str(m.line), m.original, m.replacement) in wanted]
    else:
        sample = random.Random(args.seed).sample(everything, min(args.count, len(everything)))
    sample.sort(key=lambda m: (m.path, m.line, m.column))
    shard, shards = (int(part) for part in args.shard.split("/"))
    if not 1 <= shard <= shards:
        sys.exit(f"--shard {args.shard}: K must be from 1 to N")
    sample = sample[shard - 1::shards]
    print(f"{len(everything)} possible faults in {len(set(m.path for m in everything))} files; "
          f"{len(sample)} drawn with seed {args.seed}" + (f", shard {args.shard}" if shards > 1 else ""))
    if args.list:
        for m in sample:
            print(m.describe())
        return 0

    configure(build_dir)
    ok, output = build(build_dir, args.jobs)
    if not ok:
        sys.exit("the unmutated sources do not build:\n" + output[-3000:])
    outcome, failed = test(build_dir, args.jobs, args.timeout)
    if outcome != "survived":
        sys.exit(f"the tests fail on the unmutated sources ({outcome}: {' '.join(failed)})")
    binary = os.path.join(build_dir, "doorweft")
    baseline = probe(binary)
    # A probe whose output is not the same twice says nothing about a mutant.
    again = probe(binary)
    unsteady = probe_differences(baseline, again)
    for name in unsteady:
        del baseline[name]

    reviewed = load_equivalents(args.equivalents)
    rows = []
    started = time.monotonic()
    try:
        for index, mutant in enumerate(sample, start=1):
            with open(os.path.join(ROOT, mutant.path), encoding="utf-8") as f:
                mutated = mutant.apply(f.read())
            changed = []
            failed = []
            with Patch(journal, mutant.path, mutated):
                built, _ = build(build_dir, args.jobs)
                if not built:
                    outcome = "stillborn"
                else:
                    outcome, failed = test(build_dir, args.jobs, args.timeout)
                    if outcome == "survived":
                        changed = probe_differences(baseline, probe(binary))
                        if changed:
                            # A terminal probe can come out otherwise under load: a change counts
                            # only when a second round shows it too.
                            second = probe(binary)
                            changed = [name for name in changed if second.get(name) != baseline[name]]
            note = ""
            if outcome == "survived":
                if changed:
                    note = "changes the output of: " + ", ".join(changed)
                elif mutant.key() in reviewed:
                    outcome = "equivalent"
                    note = reviewed[mutant.key()]
                else:
                    note = "no probe shows a change: review it"
            elif failed:
                note = "caught by " + ", ".join(failed[:3])
            rows.append((mutant, outcome, note))
            print(f"[{index}/{len(sample)}] {outcome:10} {mutant.describe()}" + (f"  -- {note}" if note else ""),
                  flush=True)
    except Interrupted as stop:
        print(f"stopped by {stop}; the source is restored", file=sys.stderr)
    finally:
        # The build directory is left matching the sources.
        build(build_dir, args.jobs)

    with open(os.path.join(build_dir, "mutants.tsv"), "w", encoding="utf-8") as f:
        f.write("outcome\tkind\tfile\tline\toriginal\treplacement\tnote\tkey\n")
        for mutant, outcome, note in rows:
            f.write(f"{outcome}\t{mutant.kind}\t{mutant.path}\t{mutant.line}\t{mutant.original}\t"
                    f"{mutant.replacement}\t{note}\t{mutant.key()}\n")

    counts = {}
    for _, outcome, _ in rows:
        counts[outcome] = counts.get(outcome, 0) + 1
    caught = counts.get("killed", 0) + counts.get("timeout", 0)
    survived = counts.get("survived", 0)
    equivalent = counts.get("equivalent", 0)
    print()
    print(f"{len(rows)} faults in {time.monotonic() - started:.0f} s: " +
          ", ".join(f"{counts[k]} {k}" for k in sorted(counts)))
    if unsteady:
        print("probes left out, not the same twice: " + ", ".join(unsteady))
    share = caught / (caught + survived) if caught + survived else 1.0
    print(f"caught {caught} of the {caught + survived} that compile and are not reviewed as equivalent: "
          f"{100 * share:.1f}%")
    if caught + survived + equivalent:
        print(f"counting the {equivalent} reviewed as equivalent as missed: "
              f"{100 * caught / (caught + survived + equivalent):.1f}%")
    for mutant, outcome, note in rows:
        if outcome in ("survived", "equivalent"):
            print(f"  {outcome:10} {mutant.describe()}\n             {mutant.line_text.strip()}\n             {note}")
    return 1 if share < args.require else 0


if __name__ == "__main__":
    sys.exit(main())
