#!/usr/bin/env python3
"""Reference figure for bench/journal/universal_report_bench.cpp.

Reads a CSV file that the C++ benchmark wrote (the trade-history table of its
report), then times Python's csv writer writing the same rows, already as
text, into memory. Prints the best of three runs in seconds on one line.
The benchmark runs it in the same session and prints the figure beside its own.
"""
import csv
import io
import sys
import time


def main():
    with open(sys.argv[1], newline="", encoding="utf-8") as source:
        rows = list(csv.reader(source))
    best = float("inf")
    for _ in range(3):
        out = io.StringIO()
        start = time.perf_counter()
        csv.writer(out, lineterminator="\n").writerows(rows)
        best = min(best, time.perf_counter() - start)
    print(f"{best:.6f}")


if __name__ == "__main__":
    main()
