#!/usr/bin/python3
"""Reference figure for the five-year M1 -> H1 conversion benchmark.

Builds the same shape of data as BM_ConvertFiveYearsToH1 (one-minute candles on
weekdays from 2019-01-01 UTC, 5 * 261 * 1440 rows) and times pandas' OHLC
resample of it into left-closed, left-labelled hourly buckets, dropping empty
ones. Run with the system interpreter (Debian python3-pandas): /usr/bin/python3 bench/reference/timeframe_resample.py
"""
import time

import numpy as np
import pandas as pd

ROWS = 5 * 261 * 1440


def weekday_minutes(rows: int) -> pd.DataFrame:
    index = pd.date_range("2019-01-01", periods=rows * 7 // 5 + 20000, freq="min", tz="UTC")
    index = index[index.dayofweek < 5][:rows]
    rng = np.random.default_rng(12345)
    close = 1.1 + np.cumsum(rng.uniform(-5e-5, 5e-5, rows))
    open_ = np.concatenate(([1.1], close[:-1]))
    frame = pd.DataFrame(
        {
            "open": open_,
            "high": np.maximum(open_, close) + 2e-5,
            "low": np.minimum(open_, close) - 2e-5,
            "close": close,
            "volume": rng.integers(1, 64, rows).astype(float),
        },
        index=index,
    )
    return frame


def convert(frame: pd.DataFrame) -> pd.DataFrame:
    out = frame.resample("60min", label="left", closed="left").agg(
        {"open": "first", "high": "max", "low": "min", "close": "last", "volume": "sum"}
    )
    return out.dropna(subset=["open", "high", "low", "close"])


def main() -> None:
    frame = weekday_minutes(ROWS)
    convert(frame)  # warm up
    runs = []
    for _ in range(5):
        start = time.perf_counter()
        result = convert(frame)
        runs.append(time.perf_counter() - start)
    print(f"pandas {pd.__version__}: {ROWS} M1 rows -> {len(result)} H1 candles, "
          f"best {min(runs) * 1e3:.1f} ms, median {sorted(runs)[2] * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
