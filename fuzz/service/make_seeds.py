#!/usr/bin/env python3
"""Makes the service fuzzer's seed corpus (corpus/) and dictionary (ServiceFuzzer.dict).

Each seed is an input that the binder fuzzing driver (fuzzService of libbinder_random_parcel)
turns into a fixed list of transactions to the service: registering the event callback and the
grip callback (a binder of the callback's descriptor, so that the service starts its workers),
registering one again while it is registered, and unregistering (a null callback). The driver
reads its input with a FuzzedDataProvider, which takes byte strings from the front of the input
and integers and choices from its back; this script lays out each seed by the same rules, as the
driver of Android 15 reads them:

  fuzzService:   8 reserved bytes; a calling uid (an int64 in a range, an int64, a pick of 4, a
                 bool); then per transaction, while bytes remain: a bool (1: an arbitrary code)
                 and the code as a uint32, the flags as a uint32, the target (a pick among the
                 known binders: here only the service), the length of the parcel's input and
                 that input;
  fillRandomParcel, over the parcel's input: a bool (0: a kernel binder parcel, not RPC), a bool
                 (1: the interface token first), then per item, while bytes remain, a pick of 3
                 (0 raw data, 1 a file descriptor, 2 a binder);
  a binder:      a bool (0: not one of the known binders), a pick of 3 (0: a binder whose
                 descriptor is the random-length string that follows, with its own reply bytes;
                 2: null).

The transaction codes are FIRST_CALL_TRANSACTION (1) plus the method's place in ITouchscreen.aidl,
which this script reads. The fuzzer mutates the seeds anyway: a layout that a later driver reads a
little differently still starts it near these calls, and the dictionary holds the codes and
descriptors for its mutations.

Usage: make_seeds.py           writes corpus/ and ServiceFuzzer.dict beside this script
       make_seeds.py --check   checks that they are what this script makes, and that each seed
                               decodes to its transactions; exits 1 if not
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PACKAGE = "vendor.zelvo.hardware.tp"
AIDL_DIR = os.path.join(ROOT, "aidl", *PACKAGE.split("."))
CORPUS_DIR = os.path.join(HERE, "corpus")
DICTIONARY = os.path.join(HERE, "ServiceFuzzer.dict")

FIRST_CALL_TRANSACTION = 1
# The meta-transactions that every stable AIDL interface of a version answers.
META_TRANSACTIONS = {"getInterfaceVersion": 0x00FFFFFE, "getInterfaceHash": 0x00FFFFFD}

INTERFACE = f"{PACKAGE}.ITouchscreen"
EVENT_CALLBACK = f"{PACKAGE}.ITPCallback"
GRIP_CALLBACK = f"{PACKAGE}.ITPGripCallback"
MAX_DESCRIPTOR = 100  # getRandomBinder's bound on the descriptor's length

UINT32_MAX = (1 << 32) - 1
INT64_MIN = -(1 << 63)
INT64_MAX = (1 << 63) - 1
AID_ROOT = 0
AID_USER = 100000


def method_codes(aidl_text):
    """{method: code} in the order the .aidl declares them (no explicit ids in this interface)."""
    body = re.sub(r"/\*.*?\*/|//[^\n]*", "", aidl_text, flags=re.S)
    body = body[body.index("{") + 1:body.rindex("}")]
    names = re.findall(r"(\w+)\s*\([^)]*\)\s*;", body)
    if re.search(r"\)\s*=\s*\d+\s*;", body):
        raise SystemExit("ITouchscreen.aidl gives explicit transaction ids: this script counts")
    return {name: FIRST_CALL_TRANSACTION + i for i, name in enumerate(names)}


def integral_bytes(lo, hi, remaining):
    """How many bytes FuzzedDataProvider::ConsumeIntegralInRange(lo, hi) takes."""
    span = hi - lo
    n = 0
    while n < 8 and (span >> (8 * n)) > 0 and n < remaining:
        n += 1
    return n


class Layout:
    """Lays out an input so that a FuzzedDataProvider reads the given values in order."""

    def __init__(self, size):
        self.size = size
        self.data = bytearray(size)
        self.front = 0
        self.back = size

    def remaining(self):
        return self.back - self.front

    def integral(self, lo, hi, value):
        assert lo <= value <= hi, (lo, value, hi)
        n = integral_bytes(lo, hi, self.remaining())
        offset = value - lo
        # Read from the back: the last byte first, each later byte below the earlier ones; the
        # value is the remainder modulo the span, so a value within it is itself.
        for i in range(n):
            self.back -= 1
            self.data[self.back] = (offset >> (8 * (n - 1 - i))) & 0xFF
        assert offset < (1 << (8 * n)) or n == 8, "value does not fit the bytes read"

    def boolean(self, value):
        self.integral(0, 255, 1 if value else 0)

    def pick(self, count, index):
        self.integral(0, count - 1, index)

    def raw(self, payload):
        assert len(payload) <= self.remaining()
        self.data[self.front:self.front + len(payload)] = payload
        self.front += len(payload)

    def string(self, text):
        """ConsumeRandomLengthString: a backslash is doubled; a backslash and another byte end it."""
        encoded = text.encode().replace(b"\\", b"\\\\") + b"\\\n"
        self.raw(encoded)


def lay_out(steps):
    """The smallest input of which the steps read every byte: steps(layout) makes the reads, and
    the size is found by trying until a layout uses exactly what it has."""
    size = 0
    while True:
        layout = Layout(size)
        try:
            steps(layout)
        except (AssertionError, IndexError):
            size += 1
            continue
        if layout.remaining() == 0:
            return bytes(layout.data)
        size += 1


# A transaction: (code, callback descriptor or None for a null callback).
def parcel_input(callback):
    def steps(p):
        p.boolean(False)  # a kernel binder parcel
        p.boolean(True)  # the interface token first
        p.pick(3, 2)  # a binder
        p.boolean(False)  # not one of the known binders
        if callback is None:
            p.pick(3, 2)  # null
        else:
            p.pick(3, 0)  # a binder of this descriptor
            p.string(callback)
            p.integral(0, p.remaining(), 0)  # its reply bytes: none

    return lay_out(steps)


def seed(transactions):
    parcels = [parcel_input(callback) for _, callback in transactions]

    def steps(d):
        d.raw(bytes(8))  # reserved
        d.integral(AID_ROOT << 32, AID_USER << 32, AID_ROOT << 32)
        d.integral(INT64_MIN, INT64_MAX, 0)
        d.pick(4, 0)  # the uid: root's
        d.boolean(False)  # keep the calling identity
        for (code, _), parcel in zip(transactions, parcels):
            d.boolean(True)  # an arbitrary code
            d.integral(0, UINT32_MAX, code)
            d.integral(0, UINT32_MAX, 0)  # flags: a two-way call
            d.integral(0, 0, 0)  # the target: the service, the only binder known at first
            d.integral(0, d.remaining(), len(parcel))
            d.raw(parcel)

    return lay_out(steps)


def seeds(codes):
    event, grip = codes["hwTsSetCallback"], codes["hwTsSetGripCallback"]
    return {
        "register-event-then-unregister": [(event, EVENT_CALLBACK), (event, None)],
        "register-grip-then-unregister": [(grip, GRIP_CALLBACK), (grip, None)],
        "register-both-then-unregister-both": [(event, EVENT_CALLBACK), (grip, GRIP_CALLBACK),
                                               (grip, None), (event, None)],
        # The service is destroyed with both workers running.
        "register-both": [(grip, GRIP_CALLBACK), (event, EVENT_CALLBACK)],
        "register-grip-twice-then-unregister": [(grip, GRIP_CALLBACK), (grip, GRIP_CALLBACK),
                                                (grip, None)],
        "unregister-grip-unregistered": [(grip, None)],
        "unregister-grip-after-reregistering": [(grip, GRIP_CALLBACK), (grip, None),
                                                (grip, GRIP_CALLBACK), (grip, None)],
    }


def le32(value):
    return "".join(f"\\x{b:02x}" for b in value.to_bytes(4, "little"))


def dictionary(codes):
    lines = ["# The service fuzzer's dictionary, made by make_seeds.py: do not edit.",
             "# The descriptors, as a random binder's descriptor is read (8-bit characters).",
             f'interface="{INTERFACE}"',
             f'event_callback="{EVENT_CALLBACK}"',
             f'grip_callback="{GRIP_CALLBACK}"',
             "# Transaction codes as fuzzService reads them: 4 bytes, little-endian.",
             "# FIRST_CALL_TRANSACTION (1) plus the method's place in ITouchscreen.aidl."]
    lines += [f'{name}="{le32(code)}"' for name, code in codes.items()]
    lines += ["# The meta-transactions of a stable AIDL interface."]
    lines += [f'{name}="{le32(code)}"' for name, code in META_TRANSACTIONS.items()]
    return "\n".join(lines) + "\n"


class Reader:
    """FuzzedDataProvider's reads, for checking a seed."""

    def __init__(self, data):
        self.data = data
        self.front = 0
        self.back = len(data)

    def remaining(self):
        return self.back - self.front

    def integral(self, lo, hi):
        span = hi - lo
        result = 0
        n = 0
        while n < 8 and (span >> (8 * n)) > 0 and self.remaining() > 0:
            self.back -= 1
            result = (result << 8) | self.data[self.back]
            n += 1
        if span != (1 << 64) - 1:
            result %= span + 1
        return lo + result

    def boolean(self):
        return self.integral(0, 255) & 1 == 1

    def pick(self, count):
        return self.integral(0, count - 1)

    def raw(self, n):
        n = min(n, self.remaining())
        out = self.data[self.front:self.front + n]
        self.front += n
        return out

    def string(self, max_length):
        out = bytearray()
        while len(out) < max_length and self.remaining() > 0:
            c = self.raw(1)[0]
            if c == 0x5C and self.remaining() > 0:
                c = self.raw(1)[0]
                if c != 0x5C:
                    break
            out.append(c)
        return out.decode()


def decode(data):
    """The transactions that the driver makes of data, in the shape seeds() gives them; raises
    AssertionError for a step that the seeds never take."""
    d = Reader(data)
    d.raw(8)
    d.integral(AID_ROOT << 32, AID_USER << 32)
    d.integral(INT64_MIN, INT64_MAX)
    d.pick(4)
    assert not d.boolean(), "sets a calling uid"
    out = []
    while d.remaining() > 0:
        assert d.boolean(), "a code from the driver's short list"
        code = d.integral(0, UINT32_MAX)
        assert d.integral(0, UINT32_MAX) == 0, "flags"
        assert d.integral(0, 0) == 0
        p = Reader(d.raw(d.integral(0, d.remaining())))
        assert not p.boolean(), "an RPC parcel"
        assert p.boolean(), "no interface token"
        assert p.pick(3) == 2, "not a binder"
        assert not p.boolean(), "a known binder"
        kind = p.pick(3)
        assert kind in (0, 2), "the service manager's binder"
        callback = p.string(MAX_DESCRIPTOR) if kind == 0 else None
        if kind == 0:
            assert p.raw(p.integral(0, p.remaining())) == b"", "reply bytes"
        assert p.remaining() == 0, "more items in the parcel"
        out.append((code, callback))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    with open(os.path.join(AIDL_DIR, "ITouchscreen.aidl")) as f:
        codes = method_codes(f.read())
    for name in ("hwTsSetCallback", "hwTsSetGripCallback"):
        if name not in codes:
            raise SystemExit(f"ITouchscreen.aidl has no method {name}")
    wanted = {f"{name}.bin": (seed(txs), txs) for name, txs in seeds(codes).items()}
    dict_text = dictionary(codes)
    if not args.check:
        os.makedirs(CORPUS_DIR, exist_ok=True)
        for name in os.listdir(CORPUS_DIR):
            if name not in wanted:
                os.remove(os.path.join(CORPUS_DIR, name))
        for name, (data, _) in wanted.items():
            with open(os.path.join(CORPUS_DIR, name), "wb") as f:
                f.write(data)
        with open(DICTIONARY, "w") as f:
            f.write(dict_text)
        print(f"{len(wanted)} seeds in {CORPUS_DIR}, dictionary {DICTIONARY}")
        return 0
    faults = []
    found = sorted(os.listdir(CORPUS_DIR)) if os.path.isdir(CORPUS_DIR) else []
    if found != sorted(wanted):
        faults.append(f"corpus/ holds {found}, expected {sorted(wanted)}")
    for name, (data, txs) in wanted.items():
        path = os.path.join(CORPUS_DIR, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                if f.read() != data:
                    faults.append(f"corpus/{name} is not what make_seeds.py makes")
        try:
            decoded = decode(data)
        except AssertionError as e:
            faults.append(f"corpus/{name} does not decode: {e}")
            continue
        if decoded != txs:
            faults.append(f"corpus/{name} decodes to {decoded}, expected {txs}")
    try:
        with open(DICTIONARY) as f:
            if f.read() != dict_text:
                faults.append("ServiceFuzzer.dict is not what make_seeds.py makes from "
                              "ITouchscreen.aidl (its transaction codes follow the method order)")
    except OSError as e:
        faults.append(f"cannot read ServiceFuzzer.dict: {e}")
    for fault in faults:
        print(f"fuzz/service: {fault}")
    if faults:
        print("fuzz/service: run fuzz/service/make_seeds.py to make them anew", file=sys.stderr)
        return 1
    print(f"fuzz/service: {len(wanted)} seeds and the dictionary match ITouchscreen.aidl")
    return 0


if __name__ == "__main__":
    sys.exit(main())
