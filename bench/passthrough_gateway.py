#!/usr/bin/python3
"""A pass-through Modbus TCP gateway, as the serial-to-TCP gateways of the
field work: every client request goes to the line, one at a time, and the
module's reply goes back. For comparison with velq-cli serve only.

usage: passthrough_gateway.py DEVICE BAUD PORT   (prints "listening PORT")
"""
import asyncio
import struct
import sys

import serial


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return struct.pack("<H", crc)


def reply_length(pdu, first):
    if len(first) >= 2 and first[1] & 0x80:
        return 5
    if pdu[0] in (3, 4):
        return 5 + 2 * struct.unpack(">H", pdu[3:5])[0]
    return 8


async def main():
    device, baud, port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    line = serial.Serial(device, baud, timeout=0.2)
    lock = asyncio.Lock()
    loop = asyncio.get_running_loop()

    def exchange(frame, pdu):
        line.reset_input_buffer()
        line.write(frame)
        reply = line.read(2)
        if len(reply) < 2:
            return None
        need = reply_length(pdu, reply)
        reply += line.read(need - len(reply))
        return reply if len(reply) == need and crc16(reply[:-2]) == reply[-2:] else None

    async def client(reader, writer):
        try:
            while True:
                head = await reader.readexactly(7)
                tid, _, length, unit = struct.unpack(">HHHB", head)
                pdu = await reader.readexactly(length - 1)
                frame = bytes([unit]) + pdu
                async with lock:
                    reply = await loop.run_in_executor(None, exchange, frame + crc16(frame), pdu)
                body = reply[:-2] if reply else bytes([unit, pdu[0] | 0x80, 0x0B])
                writer.write(struct.pack(">HHH", tid, 0, len(body)) + body)
                await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            writer.close()

    server = await asyncio.start_server(client, "127.0.0.1", port)
    print("listening %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
