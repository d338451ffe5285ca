#!/usr/bin/env python3
"""Runs every velq-cli example of docs/cli.md against velq-sim, in the page's
order, and compares each output (stdout and stderr together) with the page.

    docs_examples_test.py PAGE VELQ_CLI VELQ_SIM

The page's simulators: COM7 at 9600 with CH4 open, COM8 at 19200, a bus of
stations 1, 3 and 5 on COM10; COM6 and COM9 are not there. Numbers that
change from run to run (live values, times, IDs, the bytes that carry them)
are compared as numbers, every word and the exit codes as they stand. An
example block after a line "<!-- not run: why -->" is left out.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SIMS = [
    (7, ["--open", "4"]),
    (8, ["--baud", "19200"]),
    (10, ["--stations", "1,3,5"]),
]
ABSENT = [6, 9]


def examples(page):
    """(line number, command, expected lines) for each '$ ' line of the page's blocks."""
    out = []
    skip = False
    current = None
    in_block = False
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        if line.startswith("<!-- not run:"):
            skip = True
            continue
        if line.startswith("    "):
            in_block = True
            text = line[4:]
            if skip:
                continue
            if text.startswith("$ "):
                current = (number, text[2:], [])
                out.append(current)
            elif current is not None:
                current[2].append(text)
            continue
        if line.strip() == "" and in_block:
            # A blank line inside a block belongs to the output before it.
            if current is not None and not skip:
                current[2].append("")
            continue
        if in_block:
            skip = False
        in_block = False
        current = None
    for _, _, expected in out:
        while expected and expected[-1] == "":
            expected.pop()
    return out


NUMBER = re.compile(r"(?<![\w.])-?[0-9A-F]*[0-9][0-9A-F]*(\.[0-9]+)?(?![\w.])|(?<![\w.])[0-9A-F]{2}(?![\w.])")
STAMP = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)|\d\d:\d\d:\d\d\.\d{3}")


def normal(line):
    line = STAMP.sub("TIME", line)
    line = NUMBER.sub("#", line)
    return " ".join(line.split())


def start_sims(home, sim, env):
    procs = []
    ports = os.path.join(home, "velq", "ports")
    os.makedirs(ports, exist_ok=True)
    not_a_port = os.path.join(home, "not-a-port")
    open(not_a_port, "w").close()
    for com in ABSENT:
        os.symlink(not_a_port, os.path.join(ports, "COM%d" % com))
    for com, args in SIMS:
        log = open(os.path.join(home, "sim-%d.log" % com), "w")
        p = subprocess.Popen([sim, "--com", str(com), "--quiet"] + args, stdout=subprocess.PIPE,
                             stderr=log, text=True, env=env)
        procs.append(p)
        answering = 0
        wanted = len(args[1].split(",")) if args[0] == "--stations" else 1
        deadline = time.monotonic() + 20
        while answering < wanted and time.monotonic() < deadline:
            line = p.stdout.readline()
            if not line:
                break
            if line.startswith("velq-sim: answering"):
                answering += 1
        if answering < wanted:
            raise SystemExit("velq-sim on COM%d did not start" % com)
    return procs


def main():
    page, cli, sim = sys.argv[1:4]
    home = tempfile.mkdtemp(prefix="velq-docs-")
    work = os.path.join(home, "work")
    os.makedirs(work)
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = home
    bin_dir = os.path.join(home, "bin")
    os.makedirs(bin_dir)
    os.symlink(os.path.abspath(cli), os.path.join(bin_dir, "velq-cli"))
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    procs = start_sims(home, sim, env)
    failures = 0
    ran = 0
    last_exit = 0
    try:
        for number, command, expected in examples(page):
            if not command.startswith(("velq-cli", "echo $?", "cat ")):
                continue
            if command == "echo $?":
                got = [str(last_exit)]
                ok = got == expected
            else:
                ran += 1
                run = subprocess.run(["bash", "-c", "{ %s ; } 2>&1" % command], cwd=work, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True,
                                     timeout=120)
                last_exit = run.returncode
                got = run.stdout.rstrip("\n").split("\n") if run.stdout.strip() else []
                ok = [normal(x) for x in got] == [normal(x) for x in expected]
            if not ok:
                failures += 1
                print("FAIL %s:%d: $ %s" % (page, number, command))
                print("  the page shows:")
                for x in expected:
                    print("    " + x)
                print("  it printed:")
                for x in got:
                    print("    " + x)
    finally:
        for p in procs:
            p.send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(home, ignore_errors=True)
    print("%d examples run, %d differ from the page" % (ran, failures))
    if ran < 20:
        print("FAIL: fewer examples than the page should hold")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
