#!/usr/bin/env python3
"""Reference figures for bench/setup/SessionManagerBench.cpp.

Reads the saved simulation that the C++ benchmark wrote, then times Python's
json.loads of its text (already decoded) and json.dumps of the loaded
document with the saved-simulation layout (indent=2, ensure_ascii=False,
allow_nan=False), which gives back the file's text byte for byte.

Peak memory is the process's peak resident set (VmHWM) during each call, the
peak being reset just before it through /proc/self/clear_refs; the resident
set before the call is printed beside it.

Prints one line: loads_s dumps_s loads_peak_mib loads_before_mib
dumps_peak_mib dumps_before_mib same_bytes, each time the median of three.
"""
import gc
import json
import re
import statistics
import sys
import time


def status_mib(field):
    with open("/proc/self/status", encoding="ascii") as status:
        return int(re.search(field + r":\s+(\d+)", status.read()).group(1)) / 1024.0


def reset_peak():
    try:
        with open("/proc/self/clear_refs", "w", encoding="ascii") as refs:
            refs.write("5")
    except OSError:
        pass


def measured(call):
    gc.collect()
    before = status_mib("VmRSS")
    reset_peak()
    start = time.perf_counter()
    result = call()
    seconds = time.perf_counter() - start
    return result, seconds, status_mib("VmHWM"), before


def main():
    with open(sys.argv[1], "rb") as source:
        text = source.read().decode("utf-8")
    loads = []
    dumps = []
    document = None
    same = True
    for _ in range(3):
        document = None
        document, seconds, peak, before = measured(lambda: json.loads(text))
        loads.append((seconds, peak, before))
        encoded, seconds, peak, before = measured(
            lambda: json.dumps(document, indent=2, ensure_ascii=False, allow_nan=False))
        dumps.append((seconds, peak, before))
        same = same and encoded == text
        del encoded

    def median(rows, column):
        return statistics.median(row[column] for row in rows)

    print(f"{median(loads, 0):.6f} {median(dumps, 0):.6f} {median(loads, 1):.1f} {median(loads, 2):.1f} "
          f"{median(dumps, 1):.1f} {median(dumps, 2):.1f} {1 if same else 0}")


if __name__ == "__main__":
    main()
