#!/usr/bin/python3
"""Modbus TCP clients reading CH1-CH12 of stations as fast as they can.

usage: serve_clients.py HOST PORT STATIONS CLIENTS SECONDS
Prints one line per read: "station w1 ... w12 ms", or "station error TEXT ms";
at the end "done N" on stderr.
"""
import sys
import threading
import time

from pymodbus.client import ModbusTcpClient


def main():
    host, port, stations, clients, seconds = sys.argv[1:6]
    stations = [int(s) for s in stations.split(",")]
    end = time.monotonic() + float(seconds)
    lines = []
    lock = threading.Lock()

    def run(k):
        client = ModbusTcpClient(host, port=int(port), timeout=5)
        client.connect()
        i = k
        while time.monotonic() < end:
            station = stations[i % len(stations)]
            i += 1
            start = time.monotonic()
            try:
                r = client.read_holding_registers(0x28, 12, slave=station)
                ms = (time.monotonic() - start) * 1000
                if r.isError():
                    text = "%d error %s %.3f" % (station, getattr(r, "exception_code", "?"), ms)
                else:
                    text = "%d %s %.3f" % (station, " ".join(str(w) for w in r.registers), ms)
            except Exception as e:  # a closed connection, a time-out
                text = "%d error %s %.3f" % (station, type(e).__name__, (time.monotonic() - start) * 1000)
            with lock:
                lines.append(text)
        client.close()

    threads = [threading.Thread(target=run, args=(k,)) for k in range(int(clients))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    sys.stdout.write("\n".join(lines) + "\n")
    sys.stderr.write("done %d\n" % len(lines))


if __name__ == "__main__":
    main()
