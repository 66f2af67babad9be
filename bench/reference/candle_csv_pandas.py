#!/usr/bin/env python3
"""Reference figures for bench/storage/CandleCsvLoaderBench.cpp.

Writes the same M1 candle files as the C++ benchmark, in its three text time
shapes: ISO date-time text (one million rows), ISO text with a "+00:00" offset
(200k rows) and compact "YYYYMMDD HHMMSS" text (one million rows), all with
five-digit prices. For each it times pandas read_csv with date parsing; for
every shape also read_csv followed by to_datetime with the shape's explicit
format (pandas' fastest path), and for the plain ISO file read_csv with date
parsing plus the sort and de-duplication the loader also does. Prints the median of three runs in
milliseconds and candle rows per second. Not run by CI.
"""
import os
import statistics
import sys
import tempfile
import time

import pandas as pd

ROWS = 1_000_000
OFFSET_ROWS = 200_000
FIRST_MINUTE = 28_401_120  # 2024-01-01T00:00:00 in minutes since 1970

SHAPES = {
    "iso": (ROWS, "%Y-%m-%d %H:%M:%S", ""),
    "offset": (OFFSET_ROWS, "%Y-%m-%d %H:%M:%S", "+00:00"),
    "compact": (ROWS, "%Y%m%d %H%M%S", ""),
}


def write_file(path, rows, stamp_format, suffix):
    with open(path, "w", newline="") as out:
        out.write("time,open,high,low,close,volume\n")
        for i in range(rows):
            stamp = time.strftime(stamp_format, time.gmtime((FIRST_MINUTE + i) * 60)) + suffix
            p = 1.1 + (i % 1000) * 1e-5
            out.write(f"{stamp},{p:.5f},{p + 2e-4:.5f},{p - 2e-4:.5f},{p + 1e-4:.5f},{i % 97}\n")


def median_of(runs, action):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def report(label, rows, seconds):
    print(f"{label}: {seconds * 1e3:.0f} ms, {rows / seconds / 1e6:.2f} M rows/s")


def main():
    shapes = sys.argv[1:] or list(SHAPES)
    print(f"pandas {pd.__version__}, median of 3")
    for shape in shapes:
        rows, stamp_format, suffix = SHAPES[shape]
        path = os.path.join(tempfile.gettempdir(), f"tav-candle-pandas-{os.getpid()}-{shape}.csv")
        write_file(path, rows, stamp_format, suffix)
        try:
            read_only = median_of(3, lambda: pd.read_csv(path, parse_dates=["time"]))
            report(f"{shape} ({rows} rows) read_csv(parse_dates)", rows, read_only)

            def read_with_format():
                df = pd.read_csv(path)
                df["time"] = pd.to_datetime(df["time"], format=stamp_format + ("%z" if suffix else ""))
                return df

            report(f"{shape} read_csv + to_datetime(format=...)", rows, median_of(3, read_with_format))
            if shape != "iso":
                continue

            def read_and_normalise():
                df = pd.read_csv(path, parse_dates=["time"])
                return df.sort_values("time", kind="stable").drop_duplicates("time", keep="last").reset_index(drop=True)

            report(f"{shape} read_csv + sort + drop_duplicates", rows, median_of(3, read_and_normalise))
        finally:
            os.remove(path)


if __name__ == "__main__":
    main()
