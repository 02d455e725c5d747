#!/usr/bin/env python3
"""Times two commands side by side: round after round, each command once,
every run after the same prepare step, the order swapped each round, so
that a machine that gets busier or quieter slows both alike.

    bench/interleave.py RUNS PREPARE COMMAND_A COMMAND_B

PREPARE and the commands are shell-free argument lists given as single
strings split on spaces (paths must not hold spaces); PREPARE may be "-".
A last word ">FILE" sends the command's output to FILE (created fresh),
else it goes to /dev/null.
Prints the two medians in milliseconds, A first, on one line.
"""
import os
import statistics
import sys
import time


def run(argv, devnull):
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1)]
    if argv[-1].startswith(">"):
        actions = [(os.POSIX_SPAWN_OPEN, 1, argv[-1][1:],
                    os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
        argv = argv[:-1]
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("interleave: %s failed" % " ".join(argv))


def timed(argv, devnull):
    start = time.perf_counter_ns()
    run(argv, devnull)
    return (time.perf_counter_ns() - start) / 1e6


def main():
    runs = int(sys.argv[1])
    prepare = None if sys.argv[2] == "-" else sys.argv[2].split(" ")
    commands = [sys.argv[3].split(" "), sys.argv[4].split(" ")]
    devnull = os.open(os.devnull, os.O_WRONLY)
    times = [[], []]
    for round_ in range(runs + 10):  # the first ten warm the caches
        order = (0, 1) if round_ % 2 == 0 else (1, 0)
        for which in order:
            if prepare:
                run(prepare, devnull)
            took = timed(commands[which], devnull)
            if round_ >= 10:
                times[which].append(took)
    print("%.3f %.3f" % (statistics.median(times[0]),
                         statistics.median(times[1])))


if __name__ == "__main__":
    main()
