#!/usr/bin/env python3
"""Reference figure for bench/providers/CsvImportReadingBench.cpp.

Writes the same one-million-row bid/ask tick file as the C++ benchmark (ISO
date-times with milliseconds, five-digit prices) and times Python's csv reader
with datetime.fromisoformat and float() per row. Prints rows per second. Not
run by CI.
"""
import csv
import os
import tempfile
import time
from datetime import datetime

ROWS = 1_000_000


def write_file(path):
    with open(path, "w", newline="") as out:
        out.write("timestamp,bid,ask,volume\n")
        for i in range(ROWS):
            s = i // 10
            out.write(
                f"2024-01-{2 + s // 86400:02d} {s // 3600 % 24:02d}:{s // 60 % 60:02d}:{s % 60:02d}."
                f"{i % 10 * 100:03d},1.{10000 + i % 1000:05d},1.{10020 + i % 1000:05d},{i % 97}\n"
            )


def read(path):
    rows = []
    with open(path, newline="", encoding="utf-8-sig") as source:
        reader = csv.reader(source)
        next(reader)
        for stamp, bid, ask, volume in reader:
            rows.append((datetime.fromisoformat(stamp), float(bid), float(ask), float(volume)))
    return rows


def main():
    path = os.path.join(tempfile.gettempdir(), f"tav-import-python-{os.getpid()}.csv")
    write_file(path)
    try:
        best = float("inf")
        for _ in range(3):
            start = time.perf_counter()
            read(path)
            best = min(best, time.perf_counter() - start)
        print(f"python csv + datetime.fromisoformat: {ROWS / best:,.0f} rows/s")
    finally:
        os.remove(path)


if __name__ == "__main__":
    main()
