#!/usr/bin/env python3
"""Reference figure for bench/providers/HourFileDecodeBench.cpp.

Builds the same one million 20-byte big-endian datafeed records as the C++
benchmark (20 MB) and times Python's struct.iter_unpack(">IIIff", ...) over
them, consuming every record. Prints milliseconds per pass (best of five).
Not run by CI.
"""
import struct
import time

RECORDS = 1_000_000


def records(count):
    pack = struct.Struct(">IIIII").pack
    return b"".join(
        pack(i % 3_600_000, 108515 + i % 7, 108512, 0x3FC00000, 0x40100000) for i in range(count)
    )


def main():
    payload = records(RECORDS)
    best = None
    for _ in range(5):
        started = time.perf_counter()
        count = 0
        for _record in struct.iter_unpack(">IIIff", payload):
            count += 1
        elapsed = time.perf_counter() - started
        assert count == RECORDS
        best = elapsed if best is None else min(best, elapsed)
    print(f"struct.iter_unpack over {RECORDS} records ({len(payload) / 1e6:.0f} MB): {best * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
