#!/usr/bin/env python3
"""Reference figure for bench/providers/HistDataZipBench.cpp.

Writes a ZIP archive holding one 64 MiB HistData tick member (the same rows as
the C++ benchmark) and times Python's zipfile streaming the member into a file
in a temporary folder, as the HistData adapter copies members. Prints member
megabytes per second. Not run by CI.
"""
import os
import shutil
import tempfile
import time
import zipfile

MEMBER_BYTES = 64 << 20


def month_of_ticks(month, size):
    lines = []
    total = 0
    i = 0
    while total < size:
        s = i // 4
        line = (
            f"2024{month:02d}{1 + s // 86400 % 28:02d} {s // 3600 % 24:02d}{s // 60 % 60:02d}{s % 60:02d}"
            f"{i % 4 * 250:03d},1.{10000 + i % 900:05d},1.{10012 + i % 900:05d},0\n"
        )
        lines.append(line)
        total += len(line)
        i += 1
    return "".join(lines).encode()


def main():
    folder = tempfile.mkdtemp(prefix="tav-histdata-python-")
    try:
        archive = os.path.join(folder, "member.zip")
        content = month_of_ticks(1, MEMBER_BYTES)
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as out:
            out.writestr("DAT_ASCII_EURUSD_T_202401.csv", content)
        best = float("inf")
        for _ in range(3):
            start = time.perf_counter()
            with zipfile.ZipFile(archive) as source, source.open("DAT_ASCII_EURUSD_T_202401.csv") as member:
                with open(os.path.join(folder, "0000_copy.csv"), "wb") as copy:
                    shutil.copyfileobj(member, copy, 1 << 20)
            best = min(best, time.perf_counter() - start)
        print(f"python zipfile member copy: {len(content) / best / 1e6:,.0f} MB/s")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
