"""Reference figure for the quantity normalisation benchmark.

Normalises the same order sizes on the forex lot grid (steps of 0.01, two
places, half-up) with Python's decimal module, the exact arithmetic the C++
quantity model reproduces, and prints normalisations per second.
"""

import time
from decimal import ROUND_HALF_UP, Decimal

STEP = Decimal("0.01")
PLACES = Decimal("0.01")
LOTS = [Decimal(text) for text in ("0.01", "0.1", "0.125", "1", "2.5", "0.015", "10.37", "0.005")]


def normalize(amount: Decimal) -> Decimal:
    steps = (amount / STEP).quantize(Decimal(1), rounding=ROUND_HALF_UP)
    return (steps * STEP).quantize(PLACES, rounding=ROUND_HALF_UP)


def main() -> None:
    assert normalize(Decimal("0.125")) == Decimal("0.13")
    rounds = 200_000
    started = time.perf_counter()
    for i in range(rounds):
        normalize(LOTS[i % len(LOTS)])
    elapsed = time.perf_counter() - started
    print(f"python decimal: {rounds / elapsed:,.0f} quantity normalisations per second")


if __name__ == "__main__":
    main()
