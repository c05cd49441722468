#!/usr/bin/env python3
"""Seeds small faults into the production code, one at a time, and runs the tests.

Run by hand now and then to find thin places in the tests; no gate, no record.
A seed draws the same sample from the same sources of these faults in src/
(tests excluded): a comparison moved across its boundary or turned round, ==
and !=, && and ||, binary + and -, ++ and --, true and false swapped, a !
dropped, an integer or character literal one up or down. Never drawn, as
changing nothing by their kind: the literal of a default member initialiser
(the class sets the member before reading it); error-number plumbing (a line
that reads errno, the values of the named DOS error numbers, the revents a
pollfd starts with); a test of a write's result against 0 moved only at 0 (a
write of at least one byte never returns 0); the test of x < 0 in
x < 0 ? -x : x moved only at 0 (the magnitude of 0 is 0).

Each fault is built in BUILD_DIR and the whole suite run on it with a time
limit; the file is put back whatever happens short of a SIGKILL (then `git
diff src` shows it). A fault that survives wants a test, or a look that shows
it changes nothing.
"""
import argparse
import operator
import os
import random
import re
import shutil
import signal
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LITERAL = r"(?:-?(?:0[xX][0-9a-fA-F]+|\d+)|'(?:\\x[0-9a-fA-F]{1,2}|[^'\\])'|true|false)"
TOKEN = re.compile(  # strings, floating literals and the operators we leave alone come out as "skip"
    r"(?P<skip><=>|<<=|>>=|<<|>>|->|::|\.\.\.|\"(?:\\.|[^\"\\])*\"|'\\[^x][^']*'"
    r"|\b\d+\.\d*(?:[eE][+-]?\d+)?|\.\d+)|(?P<op><=|>=|==|!=|&&|\|\||\+\+|--|\+=|-=|<|>|!|\+|-)"
    r"|(?P<number>\b(?:0[xX][0-9a-fA-F]+|\d+(?:'\d+)*)(?:[uU]?[lL]{0,2}|[lL]{1,2}[uU]?)\b(?![.\w']))"
    r"|(?P<char>'(?:\\x[0-9a-fA-F]{1,2}|[^'\\])')|(?P<word>[A-Za-z_]\w*)")
SWAPS = {"==": "!=", "!=": "==", "&&": "||", "||": "&&", "+": "-", "-": "+", "+=": "-=", "-=": "+=",
         "<": "<= >=", "<=": "< >", ">": ">= <=", ">=": "> <", "++": "--", "--": "++"}
COMPARE = {op: getattr(operator, name) for op, name in zip("< <= > >= == !=".split(), "lt le gt ge eq ne".split())}
BLOCK = re.compile(r"\b(?:(enum)\b[^;{}]*|(struct|class|union)\s+\w+[^;{}()=]*|namespace\s+(\w+)\s*)$")
MEMBER = re.compile(r"^(?!\s*(?:return|static|constexpr|inline|using|const)\b)\s*[\w:<>, *&]+?\s+\w+\s*"
                    rf"(?:=\s*{LITERAL}|\{{{LITERAL}\}})\s*;")
COMMENT = re.compile(r"(\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*')|//[^\n]*|/\*.*?\*/", re.S)  # blanked, strings kept
MAGNITUDE = re.compile(r"\b(\w+)\s*(<=|>=|<|>)\s*(\d+)\s*\?\s*-\s*\1\s*:\s*\1\b")


def only_zero_moves(span, pattern, start, original, replacement):
    """Whether the fault, inside span (a match of pattern), changes the test for no value but 0."""
    text, offset = span.group(0), start - span.start()
    after = pattern.fullmatch(text[:offset] + replacement + text[offset + len(original):])
    holds = lambda test, v: COMPARE[test[-2]](v, int(test[-1]))  # noqa: E731
    return after is not None and all(holds(span.groups(), v) == holds(after.groups(), v) for v in (-2, -1, 1, 2))


def replacements(token, kind, line, start, end):
    if kind == "op" and token in SWAPS:
        if token in ("++", "--") or (line[start - 1:start] in (" ", "\t") and line[end:end + 1] in (" ", "\t")):
            return SWAPS[token].split()
    elif kind == "op" and token == "!" and (line[end:end + 1].isalnum() or line[end:end + 1] in ("_", "(")):
        return [""]
    elif kind == "word" and token in ("true", "false"):
        return ["false" if token == "true" else "true"]
    elif kind == "char":
        value = int(token[3:-1], 16) if token.startswith("'\\x") else ord(token[1])
        return [f"'{chr(v)}'" if 0x20 <= v < 0x7F and chr(v) not in "'\\" else f"'\\x{v:02x}'"
                for v in (value + 1, value - 1) if 0 <= v <= 255]
    elif kind == "number":
        digits, suffix = re.fullmatch(r"(0[xX][0-9a-fA-F]+|\d+)(\w*)", token.replace("'", "")).groups()
        hexadecimal = digits[:2].lower() == "0x"
        if len(digits) > 1 and digits[0] == "0" and not hexadecimal:
            return []  # octal
        value, form = int(digits, 0), f"0{len(digits) - 2}{'X' if digits[2:].isupper() else 'x'}"
        return [(digits[:2] + format(v, form) if hexadecimal else str(v)) + suffix
                for v in (value + 1, value - 1) if v >= 0]
    return []


def find_mutants(path):
    """(path, line, column, original, replacement) of every fault the file may take."""
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        lines = COMMENT.sub(lambda m: m.group(1) or re.sub(r"[^\n]", " ", m.group(0)), f.read()).split("\n")
    mutants, blocks, written, head = [], [], {}, ""
    for number, line in enumerate(lines, start=1):
        for name, call in re.findall(r"\b(\w+)\s*=\s*(?:::)?(\w+)\(", line):
            written[name] = number if call == "write" else -99  # a write's result, for the lines just after it
        if line.lstrip().startswith("#") or "static_assert" in line:
            continue
        inner = blocks[-1] if blocks else None
        no_literals = inner == "class" and MEMBER.match(line) or inner in ("dos_error", "critical_error")
        pollfd = re.search(r"\bpollfd\s+\w+\s*\{[^}]*,\s*0\s*\}", line)
        tests = [re.compile(rf"\b{name}\s*(<=|>=|<|>|==|!=)\s*(\d+)\b") for name, at in written.items()
                 if 0 <= number - at <= 8] + [MAGNITUDE]
        spans = [(m, p) for p in tests for m in p.finditer(line)]
        i = 0
        while i < len(line):
            if line[i] in "{};":
                if line[i] == "{":
                    b = BLOCK.search(head)
                    blocks.append(b and ("enum" if b.group(1) else "class" if b.group(2) else b.group(3)))
                elif blocks and line[i] == "}":
                    blocks.pop()
                head, i = "", i + 1
                continue
            m = TOKEN.match(line, i)
            token, kind, start, i = (m.group(0), m.lastgroup, m.start(), m.end()) if m else (line[i], "", i, i + 1)
            head += token + " "
            for replacement in replacements(token, kind, line, start, i):
                if "errno" in line or (no_literals and kind in ("number", "char", "word")) or \
                        (pollfd and start >= pollfd.end() - 3) or \
                        any(s.start() <= start < s.end() and only_zero_moves(s, p, start, token, replacement)
                            for s, p in spans):
                    continue
                mutants.append((path, number, start, token, replacement))
    return mutants


def run(command, timeout):
    # The exit code, None when the time ran out (the whole group is killed then), and the output.
    process = subprocess.Popen(command, cwd=ROOT, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    try:
        output, _ = process.communicate(timeout=timeout)
        return process.returncode, output.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None, ""
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()


def outcome(build_dir, jobs, timeout):
    if run(["cmake", "--build", build_dir, "-j", str(jobs)], 900)[0] != 0:
        return "stillborn", ""
    code, output = run(["ctest", "--test-dir", build_dir, "-j", str(jobs), "--timeout", str(timeout),
                        "--stop-on-failure"], timeout * 3)
    failed = re.findall(r"\d+ - (\S+) \(", output.split("tests FAILED:", 1)[-1]) if code else []
    return {None: "timeout", 0: "survived"}.get(code, "killed"), " ".join(failed[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option, default in (("--seed", 1), ("--count", 100), ("--jobs", os.cpu_count() or 2)):
        parser.add_argument(option, type=int, default=default)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-mutate"))
    parser.add_argument("--files", default="", help="only sources whose path matches this regular expression")
    parser.add_argument("--timeout", type=int, default=60, help="seconds for one test")
    parser.add_argument("--list", action="store_true", help="only list the faults drawn")
    args = parser.parse_args()
    sources = [os.path.relpath(os.path.join(folder, name), ROOT)
               for folder, _, names in sorted(os.walk(os.path.join(ROOT, "src"))) for name in sorted(names)
               if name.endswith((".cpp", ".h")) and not name.endswith("_test.cpp")]
    everything = [m for path in sources if re.search(args.files, path) for m in find_mutants(path)]
    sample = sorted(random.Random(args.seed).sample(everything, min(args.count, len(everything))))
    print(f"{len(everything)} possible faults; {len(sample)} drawn with seed {args.seed}")
    named = [f"{p}:{n}: {old} -> {new or '(nothing)'}" for p, n, _, old, new in sample]
    if args.list:
        return print("\n".join(named))
    build_dir = os.path.abspath(args.build_dir)
    generator = "Ninja" if shutil.which("ninja") else "Unix Makefiles"
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")) and \
            run(["cmake", "-S", ROOT, "-B", build_dir, "-G", generator], 600)[0] != 0:
        sys.exit("cmake failed")
    if outcome(build_dir, args.jobs, args.timeout)[0] != "survived":
        sys.exit("the sources as they are do not build or do not pass their tests")
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.default_int_handler)  # a KeyboardInterrupt, as for SIGINT
    counts, survivors = {}, []
    try:
        for index, (path, line, column, original, replacement) in enumerate(sample):
            with open(os.path.join(ROOT, path), "rb") as f:
                source = f.read()
            lines = source.decode("utf-8").split("\n")
            text = lines[line - 1]
            if text[column:column + len(original)] != original:
                sys.exit(f"{path} changed while faults were seeded in it")
            lines[line - 1] = text[:column] + replacement + text[column + len(original):]
            try:
                with open(os.path.join(ROOT, path), "w", encoding="utf-8") as f:
                    f.write("\n".join(lines))
                result, failed = outcome(build_dir, args.jobs, args.timeout)
            finally:
                with open(os.path.join(ROOT, path), "wb") as f:  # anew: newer than what the fault built
                    f.write(source)
            counts[result] = counts.get(result, 0) + 1
            survivors += [f"{named[index]}\n    {text.strip()}"] if result == "survived" else []
            print(f"[{index + 1}/{len(sample)}] {result:9} {named[index]}" + (f"  ({failed})" if failed else ""),
                  flush=True)
    except KeyboardInterrupt:
        print("stopped; the source is put back", file=sys.stderr)
    finally:
        run(["cmake", "--build", build_dir, "-j", str(args.jobs)], 900)
    print("\n" + ", ".join(f"{n} {k}" for k, n in sorted(counts.items())))
    print("".join(f"survived: {s}\n" for s in survivors), end="")


if __name__ == "__main__":
    sys.exit(main())
