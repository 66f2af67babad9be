"""Reference figure for the price presentation benchmark.

Snaps the same EURUSD prices to the 0.00001 grid (ties away from zero) and
formats them with five decimals (ties to even) with Python's decimal module,
reading each float through its shortest text as the C++ presentation does,
and prints format+normalize calls per second.
"""

import time
from decimal import ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal

TICK = Decimal("0.00001")
PLACES = Decimal("0.00001")
PRICES = [1.08423, 1.084237, 1.0842, 1.09001, 1.083995, 1.1, 1.084255, 1.07]


def normalize(value: float) -> Decimal:
    price = Decimal(repr(value))
    return (price / TICK).quantize(Decimal(1), rounding=ROUND_HALF_UP) * TICK


def format_price(value: Decimal) -> str:
    return format(value.quantize(PLACES, rounding=ROUND_HALF_EVEN), "f")


def main() -> None:
    assert format_price(normalize(1.084237)) == "1.08424"
    rounds = 200_000
    started = time.perf_counter()
    for i in range(rounds):
        format_price(normalize(PRICES[i % len(PRICES)]))
    elapsed = time.perf_counter() - started
    print(f"python decimal: {rounds / elapsed:,.0f} format+normalize calls per second")


if __name__ == "__main__":
    main()
