#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/; each target's source says
how its input is laid out. Run again after changing a layout."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def icmp(type_, code, word1, word2, body):
    message = struct.pack("!BBHHH", type_, code, 0, word1, word2) + body
    return message[:2] + struct.pack("!H", checksum(message)) + message[4:]


def ipv4(source, destination, body, ttl=64, tos=0, flags=0, options=b""):
    length = 20 + len(options)
    header = struct.pack("!BBHHHBBH4s4s", 0x40 | length // 4, tos, length + len(body), 0,
                         flags << 13, ttl, 1, 0, bytes(source), bytes(destination)) + options
    return header[:10] + struct.pack("!H", checksum(header)) + header[12:] + body


us, target, router = [127, 0, 0, 1], [127, 0, 0, 7], [127, 0, 0, 9]
identifier, sequence, payload = 0x1234, 7, b"ping payload"
expected = bytes(target) + struct.pack("!HHB", identifier, sequence, len(payload)) + payload
request = icmp(8, 0, identifier, sequence, payload)
reply = icmp(0, 0, identifier, sequence, payload)

# Echo packets: form, expectation, then the form's own fields.
write("echo_packet", "raw-reply", b"\x00" + expected + ipv4(target, us, reply, ttl=42, flags=2))
write("echo_packet", "raw-time-exceeded", b"\x00" + expected + ipv4(
    router, us, icmp(11, 0, 0, 0, ipv4(us, target, request)[:28])))
write("echo_packet", "raw-unreachable-with-options", b"\x00" + expected + ipv4(
    router, us, icmp(3, 3, 0, 0, ipv4(us, target, request)), options=b"\x01\x01\x01\x00"))
write("echo_packet", "raw-own-request", b"\x00" + expected + ipv4(us, target, request))
bad = bytearray(ipv4(target, us, reply))
bad[22] ^= 0xFF
write("echo_packet", "raw-reply-checksum-filled", b"\x80" + expected + bytes(bad))
write("echo_packet", "socket-reply", b"\x01" + expected + bytes(target) + reply)
write("echo_packet", "round-trip-fragmentation-needed",
      b"\x02" + expected + bytes(router) + bytes([64, 0, 1, 3, 4, 8]))
write("echo_packet", "round-trip-same-size-new-payload",
      b"\x02" + expected + bytes(router) + bytes([64, 0, 0, 11, 0, 255, len(payload)])
      + payload.upper())

# Host records: name length and name, alias count, each alias's length and text, address
# count and the addresses, then the buffer's spare bytes and its misalignment.
def record(name, aliases, addresses, spare=0, shift=0):
    data = bytes([len(name)]) + name + bytes([len(aliases)])
    for alias in aliases:
        data += bytes([len(alias)]) + alias
    data += bytes([len(addresses)]) + b"".join(bytes(a) for a in addresses)
    return data + struct.pack("!hB", spare, shift)

write("host_entry", "typical", record(b"host.example.test", [b"www.example.test", b"alias"],
                                      [[192, 0, 2, 1], [198, 51, 100, 7]]))
write("host_entry", "empty", record(b"", [], []))
write("host_entry", "too-small", record(b"solo", [], [[127, 0, 0, 1]], spare=-1))
write("host_entry", "unaligned-larger", record(b"many", [b"a", b"", b"ccc"],
                                               [[1, 2, 3, 4]] * 5, spare=40, shift=3))

# Address text: the text itself.
for i, text in enumerate(["1.2.3.4", "10.1", "1.2.0x0304", "0x7f.1", "010.0.0.1", "4294967295",
                          "1.2.3.4 abc", "1.2.3.4abc", "08.1.1.1", "1.2.3.4.5", "1.2.65535"]):
    write("inet_addr", f"text-{i}", text)

# Number text: the text itself.
for i, text in enumerate(["42", "-2147483648", " +0x10", "-$80000000", "$7FFFFFFF", "2147483648",
                          "12 ", "1e3", "\t-007"]):
    write("str_to_int", f"text-{i}", text)

# Characters: the count (4 bytes, signed), then the text.
for i, (count, text) in enumerate([(5, "Место вывода"), (1, "€uro"), (1, "😀x"), (3, "abcdef"),
                                   (-1, "abc"), (2, "\x80\x80a\xc3")]):
    write("left_str", f"text-{i}", struct.pack("!i", count) + text.encode("utf-8", "surrogateescape"))

# Times: the TDateTime's 8 bytes (big-endian double), then 4 bytes of a day and 4 of a
# millisecond for the value built as the clock builds it.
for i, (value, day, millisecond) in enumerate([(45000.5, 45000, 0), (-1.25, 0, 86399999),
                                               (45001 - 0.2 / 86400000, 2958465, 43200000),
                                               (float("nan"), 1, 1)]):
    write("decode_time", f"time-{i}", struct.pack("!dii", value, day, millisecond))

# Helper messages: the message itself. A request (kind 1, TTL, TOS, flags, destination,
# time-out, payload length, two zero bytes, payload), an answer (kind 2, TTL, TOS, flags,
# status, address, round-trip time, data length, two zero bytes, data) and a greeting.
write("echo_service", "request", struct.pack("!BBBB4sIHH", 1, 64, 0, 2, bytes(target), 4000,
                                             len(payload), 0) + payload)
write("echo_service", "request-cut", struct.pack("!BBBB4sIHH", 1, 0, 0, 0, bytes(target), 1,
                                                 len(payload), 0) + payload[:-1])
write("echo_service", "answer-reply", struct.pack("!BBBBI4sIHH", 2, 42, 0x20, 2, 0, bytes(target),
                                                  20, len(payload), 0) + payload)
write("echo_service", "answer-error", struct.pack("!BBBBI4sIHH", 2, 0, 0, 0, 11013, bytes(router),
                                                  3, 0, 0))
write("echo_service", "greeting", struct.pack("!BBHI", 3, 0, 0, 1))
