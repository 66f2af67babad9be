#!/usr/bin/env python3
"""Reference figure for bench/storage/CandleCsvLoaderBench.cpp.

Writes the same one-million-row M1 candle file as the C++ benchmark (ISO
date-time text, five-digit prices) and times pandas read_csv with date
parsing, read_csv followed by to_datetime with an explicit format (pandas'
fastest path), and read_csv with date parsing plus the sort and de-duplication the loader also does.
Prints candle rows per second for each. Not run by CI.
"""
import os
import tempfile
import time

import pandas as pd

ROWS = 1_000_000
FIRST_MINUTE = 28_401_120  # 2024-01-01T00:00:00 in minutes since 1970


def write_file(path):
    with open(path, "w", newline="") as out:
        out.write("time,open,high,low,close,volume\n")
        for i in range(ROWS):
            stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime((FIRST_MINUTE + i) * 60))
            p = 1.1 + (i % 1000) * 1e-5
            out.write(f"{stamp},{p:.5f},{p + 2e-4:.5f},{p - 2e-4:.5f},{p + 1e-4:.5f},{i % 97}\n")


def best_of(runs, action):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    path = os.path.join(tempfile.gettempdir(), f"tav-candle-pandas-{os.getpid()}.csv")
    write_file(path)
    try:
        read_only = best_of(3, lambda: pd.read_csv(path, parse_dates=["time"]))

        def read_and_normalise():
            df = pd.read_csv(path, parse_dates=["time"])
            df = df.sort_values("time", kind="stable").drop_duplicates("time", keep="last").reset_index(drop=True)
            return df

        normalised = best_of(3, read_and_normalise)

        def read_with_format():
            df = pd.read_csv(path)
            df["time"] = pd.to_datetime(df["time"], format="%Y-%m-%d %H:%M:%S")
            return df

        with_format = best_of(3, read_with_format)
        print(f"pandas {pd.__version__} read_csv(parse_dates): {read_only * 1e3:.0f} ms, "
              f"{ROWS / read_only / 1e6:.2f} M rows/s")
        print(f"pandas read_csv + to_datetime(format=...): {with_format * 1e3:.0f} ms, "
              f"{ROWS / with_format / 1e6:.2f} M rows/s")
        print(f"pandas read_csv + sort + drop_duplicates: {normalised * 1e3:.0f} ms, "
              f"{ROWS / normalised / 1e6:.2f} M rows/s")
    finally:
        os.remove(path)


if __name__ == "__main__":
    main()
