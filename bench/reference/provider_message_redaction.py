#!/usr/bin/env python3
"""Reference figure for BM_SanitizeProviderMessage4KB in bench/providers/ProviderRuntimeBench.cpp.

Builds the same 4 KB provider message and redacts it the same way with
precompiled regular expressions: the credential's values of 4 characters or
more (longest first), credential-like key-value pairs, then web-address
queries. Prints microseconds per message. Not run by CI.
"""
import re
import time

LINE = ("GET https://api.example.com/v3/quote?i=NSE:INFY&api_key=k1 failed for a1b2c3d4e5f6g7h8: api_key: abc123, "
        "status=503; Authorization = Bearer x9; client_secret=keep retry in 5s. ")
VALUES = {"api_key": "a1b2c3d4e5f6g7h8", "api_secret": "zz9"}

PAIR = re.compile(
    r"(?<![A-Za-z0-9_])("
    r"api[_\- ]?(?:key|secret)|(?:access|refresh|request)[_\- ]?token|private[_\- ]?key|"
    r"callback[_\- ]?(?:data|query)|authorization|password|secret|signature"
    r")\s*[:=]\s*[^\s,;]+",
    re.IGNORECASE,
)
QUERY = re.compile(r"(https?://[^\s?]+)\?[^\s]+", re.IGNORECASE)


def message():
    text = ""
    while len(text) < 4096:
        text += LINE
    return text[:4096]


def sanitize(text, values):
    secrets = sorted({v for v in values.values() if v and len(v) >= 4}, key=len, reverse=True)
    for secret in secrets:
        text = text.replace(secret, "[redacted]")
    text = PAIR.sub(lambda m: m.group(1) + "=[redacted]", text)
    return QUERY.sub(lambda m: m.group(1) + "?[redacted]", text)


def main():
    text = message()
    runs = 2000
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(runs):
            sanitize(text, VALUES)
        best = min(best, (time.perf_counter() - start) / runs)
    print(f"python re.sub redaction of a 4096-byte message: {best * 1e6:.1f} us")
    print(sanitize(text, VALUES)[:240])


if __name__ == "__main__":
    main()
