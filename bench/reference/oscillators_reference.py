#!/usr/bin/python3
"""Reference timings for bench/indicators/OscillatorBench.cpp: the same
oscillators and MACD written the usual vectorised pandas way, over 500,000
random candles, printed as microseconds per row of a full calculation.

Run: /usr/bin/python3 bench/reference/oscillators_reference.py
"""
import time

import numpy as np
import pandas as pd

ROWS = 500_000
REPEATS = 5


def frame(rows):
    rng = np.random.default_rng(42)
    close = 1000.0 + np.cumsum(rng.normal(0.0, 1.0, rows))
    open_ = np.concatenate(([1000.0], close[:-1]))
    high = np.maximum(open_, close) + rng.uniform(0.0, 1.0, rows)
    low = np.minimum(open_, close) - rng.uniform(0.0, 1.0, rows)
    volume = rng.uniform(0.0, 500.0, rows)
    return pd.DataFrame({"open": open_, "high": high, "low": low, "close": close, "volume": volume})


def rsi(df, period=14):
    change = df["close"].astype(float).diff()
    gain = change.clip(lower=0.0)
    loss = (-change).clip(lower=0.0)
    average_gain = gain.ewm(alpha=1.0 / period, adjust=False).mean()
    average_loss = loss.ewm(alpha=1.0 / period, adjust=False).mean()
    values = 100.0 - 100.0 / (1.0 + average_gain / average_loss)
    values[average_loss == 0.0] = 50.0
    return values.fillna(50.0)


def stochastic(df, k=14, d=3, slowing=3):
    lowest = df["low"].rolling(k).min()
    highest = df["high"].rolling(k).max()
    span = (highest - lowest).replace(0.0, np.nan)
    raw = 100.0 * (df["close"] - lowest) / span
    smooth_k = raw.rolling(slowing).mean()
    return smooth_k, smooth_k.rolling(d).mean()


def williams_r(df, period=14):
    lowest = df["low"].rolling(period).min()
    highest = df["high"].rolling(period).max()
    return -100.0 * (highest - df["close"]) / (highest - lowest).replace(0.0, np.nan)


def mfi(df, period=14):
    typical = (df["high"] + df["low"] + df["close"]) / 3.0
    flow = typical * df["volume"]
    previous = typical.shift(1)
    positive = flow.where(typical > previous, 0.0).rolling(period).sum()
    negative = flow.where(typical < previous, 0.0).rolling(period).sum()
    values = 100.0 - 100.0 / (1.0 + positive / negative)
    values[(negative == 0.0) & (positive > 0.0)] = 100.0
    values[(negative == 0.0) & (positive == 0.0)] = np.nan
    return values


def macd(df, fast=12, slow=26, signal=9):
    close = df["close"].astype(float)
    line = close.ewm(span=fast, adjust=False).mean() - close.ewm(span=slow, adjust=False).mean()
    signal_line = line.ewm(span=signal, adjust=False).mean()
    return line, signal_line, line - signal_line


def main():
    df = frame(ROWS)
    for name, function in (("RSI", rsi), ("MACD", macd), ("Stochastic", stochastic),
                           ("Williams %R", williams_r), ("MFI", mfi)):
        best = float("inf")
        for _ in range(REPEATS):
            start = time.perf_counter()
            function(df)
            best = min(best, time.perf_counter() - start)
        print(f"{name:12s} {best * 1e3:8.2f} ms  {best * 1e6 / ROWS:.4f} us/row")


if __name__ == "__main__":
    main()
