#!/usr/bin/env python3
"""Reference figures for bench/providers/InstrumentMasterBench.cpp.

Builds the same 100,000-row instrument list as the C++ benchmark, then times
csv.DictReader over it, and json.dumps(..., sort_keys=True, separators=(",", ":"))
with hashlib.sha256 over records of the same fields. Prints milliseconds for
each, wall clock and the process's CPU time (the figure to set beside the C++
benchmark's CPU column on a loaded machine). Not run by CI.
"""
import csv
import hashlib
import io
import json
import time

ROWS = 100_000


def instrument_list():
    lines = ["instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,lot_size,"
             "instrument_type,segment,exchange"]
    for i in range(ROWS):
        if i % 3 == 0:
            lines.append(f"{100000 + i},{i},SYM{i},Company {i},0,,,0.05,1,EQ,NSE,NSE")
        elif i % 3 == 1:
            lines.append(f"{100000 + i},{i},NIFTY{i}CE,NIFTY,0,2025-01-30,{20000 + i % 80 * 50},0.05,75,CE,NFO-OPT,NFO")
        else:
            lines.append(f"{100000 + i},{i},BSE{i}FUT,SENSEX,0,2025-02-27,,0.05,10,FUT,BFO-FUT,BFO")
    return "\n".join(lines) + "\n"


def record(row):
    return {
        "instrument_token": row["instrument_token"], "exchange_id": "bse" if row["exchange"] == "BFO" else "nse",
        "trading_symbol": row["tradingsymbol"], "name": row["name"], "isin": "", "tick_size": float(row["tick_size"]),
        "lot_size": float(row["lot_size"]), "segment": row["segment"], "instrument_type": "equity",
        "series": "", "expiry": row["expiry"] or None, "strike": float(row["strike"]) if row["strike"] else None,
        "option_type": "", "underlying": "", "tradable": True, "status": "active", "aliases": [],
        "metadata": {k: v for k, v in row.items() if v},
    }


def main():
    text = instrument_list()
    started, started_cpu = time.perf_counter(), time.process_time()
    rows = list(csv.DictReader(io.StringIO(text)))
    print(f"csv.DictReader over {len(rows)} rows: {(time.perf_counter() - started) * 1000:.1f} ms "
          f"({(time.process_time() - started_cpu) * 1000:.1f} ms CPU)")
    records = [record(row) for row in rows]
    started, started_cpu = time.perf_counter(), time.process_time()
    digest = hashlib.sha256(json.dumps(records, sort_keys=True, separators=(",", ":")).encode()).hexdigest()
    print(f"json.dumps + sha256 over {len(records)} records: {(time.perf_counter() - started) * 1000:.1f} ms "
          f"({(time.process_time() - started_cpu) * 1000:.1f} ms CPU, {digest[:12]})")


if __name__ == "__main__":
    main()
