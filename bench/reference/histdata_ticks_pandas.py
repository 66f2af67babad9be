#!/usr/bin/env python3
"""Reference figure for bench/providers/HistDataYearImportBench.cpp.

    histdata_ticks_pandas.py FILE

Reads a HistData tick file (no header; "20170102 170000123,1.051550,1.051970,0":
date and time with milliseconds, bid, ask, volume) with pandas.read_csv, the
same four columns, and parses the times with their exact format; then, as the
import stores them, reads those New York times as UTC instants. Prints rows
per second for the read alone, with the time parse, and with the zone
conversion as well, and this process's peak resident memory beside the file's size. The
file is the one the benchmark leaves when run with TAV_HISTDATA_YEAR_FILE.
Not run by CI.
"""
import os
import resource
import sys
import time

import pandas as pd


def read_rows(path):
    return pd.read_csv(
        path,
        header=None,
        names=["timestamp", "bid", "ask", "volume"],
        dtype={"timestamp": str, "bid": "float64", "ask": "float64", "volume": "float64"},
        engine="c",
    )


def parse_times(frame):
    frame["timestamp"] = pd.to_datetime(frame["timestamp"], format="%Y%m%d %H%M%S%f")


def to_utc(frame):
    frame["timestamp"] = (
        frame["timestamp"].dt.tz_localize("America/New_York", ambiguous=False, nonexistent="shift_forward")
        .dt.tz_convert("UTC")
    )


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    size = os.path.getsize(path)
    start = time.perf_counter()
    frame = read_rows(path)
    read = time.perf_counter() - start
    parse_times(frame)
    parsed = time.perf_counter() - start
    to_utc(frame)
    converted = time.perf_counter() - start
    rows = len(frame)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(f"rows: {rows:,}  file: {size / 1e6:,.0f} MB")
    print(f"pandas read_csv alone (times as text): {read:.2f} s, {rows / read:,.0f} rows/s")
    print(f"pandas read_csv + to_datetime: {parsed:.2f} s, {rows / parsed:,.0f} rows/s")
    print(f"  + New York to UTC: {converted:.2f} s, {rows / converted:,.0f} rows/s")
    print(f"peak resident: {peak / 1e6:,.0f} MB ({peak / size:.2f} x the file)")


if __name__ == "__main__":
    main()
